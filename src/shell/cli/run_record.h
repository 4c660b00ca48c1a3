// The record a --backup run leaves for the window: when it ended, how, and
// with how many files (schedule/last_run.h keeps it).
#pragma once

#include "context/shell.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"
#include "shell/cli/backup_run.h"

namespace orv::cli {

// What the desktop is told when an unattended run ends.
UserNotice run_end_notice(const RunOutcome& outcome);

// Writes the outcome as the last run; a failure is only reported to `log`.
void record_last_run(const CorePaths& paths, const RunOutcome& outcome, Log& log);

}  // namespace orv::cli
