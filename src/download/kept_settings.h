// The transfer settings kept across restarts, in the user's settings folder
// ("transfers.json"): read once at start into the download area, written
// whole after every change. A missing or unreadable file gives the defaults;
// nothing here ever stops a start or a command.
#pragma once

#include <filesystem>

#include "model/app_state.h"
#include "model/transfer_settings.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

std::filesystem::path transfer_settings_path(const CorePaths& paths);

// The kept settings; the defaults when there is no file, and also, reported
// to `log`, when it cannot be read or is not a settings file.
TransferSettings load_transfer_settings(const CorePaths& paths, Log& log);

void apply_transfer_settings(DownloadManagerState& area, const TransferSettings& settings);

// Writes the area's current settings so that a crash leaves the old file or
// the new one. Writers take turns and each writes the newest values, so the
// last change always wins. A failure is reported to `log`.
void keep_transfer_settings(AppState& state, const CorePaths& paths, Log& log);

}  // namespace orv
