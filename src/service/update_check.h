// Asking the update server for the latest published version, and opening its
// download in the browser.
#pragma once

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// {"available", "currentVersion"[, "downloadUrl", "latestVersion", "notes"]}.
Result<JsonText> check_for_update(const ServiceSettings& settings);

// Opens the latest published file for this platform through the shell.
Result<JsonText> open_update_download(const CoreContext& ctx);

// The member of the answer's "files" that names this platform's file.
const char* platform_file_key();

}  // namespace orv
