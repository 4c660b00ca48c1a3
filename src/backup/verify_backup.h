// The `verify_backup` command: a verification of the download area's studio
// (see verify.h), its receipt written, and its findings as the answer
// (see verify_report.h for the answer's shape).
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

Result<JsonText> verify_backup(const CoreContext& ctx);

}  // namespace orv
