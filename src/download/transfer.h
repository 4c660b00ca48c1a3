// The transfer of one item into its place on disk: folder, resume decision,
// URL, ranged GET streamed into "<final>.part" under pause, cancel and the
// bandwidth limit, size check, rename, completion. Failures go to
// handle_download_error. It answers what the queue does next.
#pragma once

#include <cstdint>
#include <string>

#include "context/core_context.h"
#include "download/next_step.h"
#include "model/download_item.h"

namespace orv {

// The body of a transfer task (blocking work). `generation` is the download
// area's generation when the item was taken: once the area has moved on, the
// transfer stops and changes nothing of it.
NextStep download_file(const CoreContext& ctx, DownloadItem item, std::uint64_t generation);

}  // namespace orv
