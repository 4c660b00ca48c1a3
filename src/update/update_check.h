// Whether a newer version is published, and opening its download in the
// browser. The request and the reading of its answer are in service/.
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// {"available", "currentVersion"[, "downloadUrl", "latestVersion", "notes"]}.
// An update server that cannot be reached or answers with an error means no
// update; an answer that is not JSON is an error.
Result<JsonText> check_for_update(const ServiceSettings& settings);

// Opens the latest published file for this platform through the shell.
Result<JsonText> open_update_download(const CoreContext& ctx);

}  // namespace orv
