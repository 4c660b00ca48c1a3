// --verify and --verify --repair: the core's verification or repair of the
// backup, called by name, with its findings on the terminal.
#pragma once

#include "shell/cli/backup_run.h"

namespace orv::cli {

// The command's name for the mode (verify or repair).
const char* verify_command_of(CliMode mode);

// Runs the command once on the studio and folder of the run; kSomeFailed
// when it lists files missing or differing, kCannotRun when the core has no
// such command or the command fails.
RunOutcome run_verify(const CommandTable& table, const CoreContext& ctx, const CliArgs& args);

// The files an answer lists as not in the backup as it should be: the
// entries of its "missing", "differ", "failed" and "unrepaired" arrays (a
// text, or an object with "path" and maybe "error").
std::vector<FailedFile> findings_of(const nlohmann::json& answer);

}  // namespace orv::cli
