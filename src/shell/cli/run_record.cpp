/*
 * Turns the outcome of a run into the notice for the desktop and into the stored record of the
 * last run, stamped with the time of writing.
 */
#include "shell/cli/run_record.h"

#include <chrono>

#include "schedule/last_run.h"

namespace orv::cli {

namespace {

std::uint64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 counts negative; 0 is stored rather than a huge unsigned number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

UserNotice run_end_notice(const RunOutcome& outcome) {
  switch (outcome.exit_status) {
    case kAllInBackup:
      return {"Backup complete", summary_line(outcome.figures)};
    case kSomeFailed:
      return {"Backup finished with errors", summary_line(outcome.figures)};
    // Any other status shows the problem text in place of the figures.
    default:
      return {"Backup could not run", outcome.problem};
  }
}

void record_last_run(const CorePaths& paths, const RunOutcome& outcome, Log& log) {
  // The values are matched by position, so their order must follow the fields of LastRun.
  const LastRun run{wall_clock_ms(),
                    outcome.exit_status,
                    outcome.figures.files_done,
                    outcome.figures.files_failed,
                    outcome.figures.files_total,
                    outcome.problem};
  Status written = write_last_run(paths, run);
  if (!written) log.warning("cannot record the last backup run: " + written.error());
}

}  // namespace orv::cli
