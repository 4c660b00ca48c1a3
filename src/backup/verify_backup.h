// The `verify_backup` command: a verification of the download area's studio
// (see verify.h), its receipt written, and its findings as the answer
// (see verify_report.h for the answer's shape).
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"
#include "model/download_options.h"

namespace orv {

// `options` is the job's file-type filter (all types by default): files it
// leaves out are not expected in the backup.
Result<JsonText> verify_backup(const CoreContext& ctx, const DownloadOptions& options = {});

}  // namespace orv
