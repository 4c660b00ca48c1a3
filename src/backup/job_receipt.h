// The receipt of a download job, written when the job is over: every
// completed file of its studio folder (downloaded by this job, or skipped as
// already there) and every failed file with its reason. The job is watched
// by a timer from its start (a paused job too, until it is over); the watch
// ends without a receipt when the area is cleared or switched, or when a
// newer job starts (its own receipt then covers both).
#pragma once

#include <cstdint>
#include <string>

#include "context/core_context.h"
#include "download/start_download.h"

namespace orv {

// Called right after the job's items are queued, before any transfer
// starts, in the area's `generation`; `batch_id` names the job's items.
void watch_job_end(const CoreContext& ctx, std::uint64_t generation, const std::string& batch_id);

// The watch as start_download's `queued` callback:
//   start_download(ctx, studio, folder, options, receipt_at_job_end(ctx));
JobQueued receipt_at_job_end(const CoreContext& ctx);

}  // namespace orv
