// The credential file (paths.credential_file, ".orvelle-downloader-auth.json"
// in the home folder): the authentication area's persisted form. A missing
// file counts as no session. A file that cannot be read counts as none too,
// and is kept aside under a new name instead of being replaced by the next
// save; a failed write leaves the file as it was. Both are reported to the
// log, which never sees the file's content.
#pragma once

#include "model/app_state.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

// Replaces the session fields of the authentication area with the file's;
// leaves the area untouched when the file is missing or does not read.
void load_tokens(AppState& state, const CorePaths& paths, Log& log);

// Writes the authentication area to the file, which is owner-only (0600)
// from its creation and replaced atomically, one writer at a time. Never
// call it while holding the authentication area.
void save_tokens(AppState& state, const CorePaths& paths, Log& log);

// Removes the file; a missing file is not a failure. A file that stays is
// reported: the next start would find the session again.
void delete_tokens(const CorePaths& paths, Log& log);

}  // namespace orv
