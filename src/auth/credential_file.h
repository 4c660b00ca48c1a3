// The credential file (paths.credential_file, ".orvelle-downloader-auth.json"
// in the home folder): the authentication area's persisted form. Every
// operation is silent: a missing or malformed file counts as no session and
// a failed write is ignored.
#pragma once

#include "state/app_state.h"
#include "state/core_paths.h"

namespace orv {

// Replaces the session fields of the authentication area with the file's;
// leaves the area untouched when the file is missing or does not read.
void load_tokens(AppState& state, const CorePaths& paths);

// Writes the authentication area to the file, which is owner-only (0600)
// from its creation and replaced atomically, one writer at a time. Never
// call it while holding the authentication area.
void save_tokens(AppState& state, const CorePaths& paths);

// Removes the file; a missing file is not a failure.
void delete_tokens(const CorePaths& paths);

}  // namespace orv
