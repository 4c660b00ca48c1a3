// The download folder as the desktop sees it: where the folder picker opens
// and what "Open folder" shows. Only the folder the core keeps is ever
// used; the page names no path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "context/core_context.h"

namespace orv {

// `folder` when it is an existing folder, else its nearest existing
// parent, else `home`; empty when none of them exists.
std::string nearest_existing_folder(const std::string& folder,
                                    const std::optional<std::filesystem::path>& home);

// Where the folder picker opens: the kept download folder, or the nearest
// folder above it that exists (it may not have been made yet).
std::string picker_start_folder(const CoreContext& ctx);

// Shows the kept download folder in the file manager. Fails when no folder
// is set, the home folder it needs is unknown, or it does not exist yet.
Result<JsonText> open_download_folder(const CoreContext& ctx);

}  // namespace orv
