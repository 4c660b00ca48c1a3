// What happens after a failed attempt: another attempt after a growing delay,
// or, after the last one, the failed list and "download-error".
#pragma once

#include <cstdint>
#include <string>

#include "context/core_context.h"
#include "download/next_step.h"
#include "model/download_item.h"

namespace orv {

// Takes over a failed attempt's item. `generation` is the one the transfer
// started in: when the area has moved on, the item is dropped silently. The
// queue wakes when a retry's delay has passed, or goes on at once after a
// final failure.
NextStep handle_download_error(const CoreContext& ctx, DownloadItem item,
                               const std::string& message, std::uint64_t generation);

}  // namespace orv
