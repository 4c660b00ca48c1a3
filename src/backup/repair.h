// The `repair_backup` command ({"options"}: the file-type filter, as
// verify_backup takes it): a new verification, then a normal download
// job of the download area's studio for what it found to repair. A file of
// another size, or one the service has changed since, is first kept under
// "Previous versions" (see previous_versions.h), so the job downloads it
// anew and nothing of the old one is lost; a missing file is simply
// queued, and a partial one is continued by the job. Answer:
//
//   {"toRepair": N,                        missing + different_size + partial + changed
//    "kept": [{"path": "<relative>", "keptAs": "<relative>"}, ...],
//    "notKept": [{"path": "<relative>", "reason": "..."}, ...],
//    "batchId": "...", "count": N, "skipped": N}   the job's (absent when nothing to repair)
//
// A file that could not be kept aside is left where it is: the job then
// never writes over it either (the transfer moves other bytes aside).
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"
#include "model/download_options.h"

namespace orv {

// `options`: the job's file-type filter, for the verification and the job.
Result<JsonText> repair_backup(const CoreContext& ctx, const DownloadOptions& options = {});

}  // namespace orv
