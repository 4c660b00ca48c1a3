// One backup job run to its end from the command line: the linked studio (or
// --studio) into its saved folder (or --folder), with the saved session.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "shell/cli/cli_args.h"
#include "shell/cli/cli_shell.h"
#include "shell/cli/progress_display.h"

namespace orv::cli {

// The exit statuses of a run.
inline constexpr int kAllInBackup = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kCannotRun = 2;

struct FailedFile {
  std::string path;  // folder and name
  std::string error;
};

struct RunOutcome {
  int exit_status = kCannotRun;
  std::string problem;  // why it could not run (kCannotRun)
  ProgressFigures figures;
  std::vector<FailedFile> failed;
  std::string report;   // the verification's answer, for the terminal
  std::string receipt;  // the run's HTML receipt, when one was written
};

// Runs the job until nothing is queued or in transfer, or until `stop` is
// set. The folder given for this run only is not kept as the studio's.
RunOutcome run_backup(const CommandTable& table, const CoreContext& ctx, CliShell& shell,
                      const CliArgs& args, ProgressDisplay& display, const std::atomic<bool>& stop);

}  // namespace orv::cli
