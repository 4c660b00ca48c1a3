// --verify and --verify --repair: the core's verification or repair of the
// backup, called by name, with its findings on the terminal.
#pragma once

#include "shell/cli/backup_run.h"

namespace orv::cli {

// The command's name for the mode (verify or repair).
const char* verify_command_of(CliMode mode);

// Verifies (or repairs, then verifies) the studio and folder of the run;
// kSomeFailed when files are missing or differ, kCannotRun when the core has
// no such command or the command fails.
RunOutcome run_verify(const CommandTable& table, const CoreContext& ctx, const CliArgs& args);

// The files a verification lists as not in the backup as the service holds
// them: its "missing", "different_size", "partial" and "changed" entries.
std::vector<FailedFile> findings_of(const nlohmann::json& answer);

}  // namespace orv::cli
