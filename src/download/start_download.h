// Starting a download job: the studio's catalog becomes the list of files;
// those already on disk count as completed, the others are queued, and the
// queue processor and the storage keep-alive are started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"
#include "model/download_options.h"

namespace orv {

// Answers {"batchId", "count", "skipped"}, or "Not authenticated", a folder
// text that needs an unknown home folder (see expand_tilde), a folder whose
// way passes through a file (see file_on_the_way), or the catalog's failure
// text unchanged (then nothing has changed). `queued`, when given, is told
// the area's generation and the job's batch id once its items are queued and
// saved, before any of them starts.
using JobQueued = std::function<void(std::uint64_t generation, const std::string& batch_id)>;
Result<JsonText> start_download(const CoreContext& ctx, std::uint64_t studio_id,
                                const std::string& download_path, const DownloadOptions& options,
                                const JobQueued& queued = {});

}  // namespace orv
