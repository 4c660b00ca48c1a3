// The backup's unit files in the user's systemd folder,
// "<config home>/systemd/user" ($XDG_CONFIG_HOME, else ~/.config).
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "runtime/core_paths.h"
#include "schedule/unit_text.h"

namespace orv {

std::filesystem::path systemd_user_folder(const CorePaths& paths);

// The schedule the timer file on disk asks for: never without one.
BackupSchedule read_backup_schedule(const CorePaths& paths);

// Writes the service and then the timer (each replaced whole), so a timer
// never names a service that is not there yet.
Status write_backup_units(const CorePaths& paths, BackupSchedule schedule,
                          const std::string& executable);
// Removes the timer and then the service; files already gone are fine.
Status remove_backup_units(const CorePaths& paths);

// The absolute path of the running executable.
Result<std::string> running_executable();

// The app a timer runs, given the running executable: itself when it is the
// app, else the app installed beside it (the headless host serves the same
// commands from the same folder).
std::string backup_program_beside(std::string running);

}  // namespace orv
