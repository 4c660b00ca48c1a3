/*
 * Answers the schedule commands by combining the unit files on disk, what systemctl reports and
 * the last run's record. Both commands end in schedule_answer, so the page gets the same keys from
 * each. The schedule is read from the files, while the enabled state comes from systemctl, and the
 * two can differ. A systemctl step that fails becomes the "problem" text of the answer, not a
 * failed command.
 */
#include "schedule/backup_schedule.h"

#include <optional>
#include <string>
#include <vector>

#include "schedule/last_run.h"
#include "schedule/unit_files.h"

namespace orv {

namespace {

using nlohmann::ordered_json;

// Whether the timer is on, or why not.
struct TimerState {
  // timer_state and set_backup_schedule keep enabled true exactly when problem is empty.
  bool enabled = false;
  std::optional<std::string> problem;
};

std::string first_line(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// One `systemctl --user` step; the sentence for the page when it fails.
std::optional<std::string> systemctl(const CoreContext& ctx, std::vector<std::string> words) {
  std::vector<std::string> argv = {"systemctl", "--user"};
  argv.insert(argv.end(), words.begin(), words.end());
  Result<ProgramRun> run = ctx.shell->run_program(argv);
  if (!run) {
    return "systemctl is not available, so nothing runs the timer (" + run.error() + ")";
  }
  // The output holds stdout and stderr together, and only its first line fits the sentence. For a
  // timer that is off, is-enabled prints "disabled" and exits non-zero, which gives "systemctl
  // --user is-enabled failed: disabled".
  if (run->exit_status != 0) {
    return "systemctl --user " + words.front() + " failed: " + first_line(run->output);
  }
  return std::nullopt;
}

TimerState timer_state(const CoreContext& ctx) {
  TimerState state;
  state.problem = systemctl(ctx, {"is-enabled", kBackupTimerName});
  state.enabled = !state.problem;
  return state;
}

ordered_json last_run_json(const CoreContext& ctx) {
  std::optional<LastRun> run = read_last_run(*ctx.paths);
  if (!run) return nullptr;
  return {{"finishedAt", run->finished_at_ms},
          {"exitStatus", run->exit_status},
          {"completed", run->completed},
          {"failed", run->failed},
          {"total", run->total},
          {"problem", run->problem}};
}

JsonText schedule_answer(const CoreContext& ctx, BackupSchedule schedule,
                         const std::optional<TimerState>& timer) {
  ordered_json answer;
  answer["schedule"] = schedule_name(schedule);
  // Without a timer state the answer is null, not false: for never the question does not arise.
  answer["enabled"] = timer ? ordered_json(timer->enabled) : ordered_json(nullptr);
  answer["problem"] = timer && timer->problem ? ordered_json(*timer->problem) : nullptr;
  answer["lastRun"] = last_run_json(ctx);
  return JsonText::of(answer);
}

}  // namespace

JsonText get_backup_schedule(const CoreContext& ctx) {
  const BackupSchedule schedule = read_backup_schedule(*ctx.paths);
  // With no schedule on disk systemctl is not started at all.
  if (schedule == BackupSchedule::never) return schedule_answer(ctx, schedule, std::nullopt);
  return schedule_answer(ctx, schedule, timer_state(ctx));
}

Result<JsonText> set_backup_schedule(const CoreContext& ctx, BackupSchedule schedule) {
  if (schedule == BackupSchedule::never) {
    // Stopped first, so no run starts from files about to go; a missing
    // systemctl leaves nothing to stop.
    (void)systemctl(ctx, {"disable", "--now", kBackupTimerName});
    // The result counts here, unlike those of the systemctl steps: a timer file left behind would
    // still be read as an active schedule. The reload afterwards makes systemd forget the removed
    // units.
    Status removed = remove_backup_units(*ctx.paths);
    if (!removed) return fail("Cannot remove the backup timer: " + removed.error());
    (void)systemctl(ctx, {"daemon-reload"});
    return schedule_answer(ctx, schedule, std::nullopt);
  }
  // The service needs a full program path. It is found before any file is written, so a failure
  // here leaves the old units untouched.
  Result<std::string> running = running_executable();
  if (!running) return fail("Cannot write the backup timer: " + running.error());
  Status written = write_backup_units(*ctx.paths, schedule, backup_program_beside(*running));
  if (!written) return fail("Cannot write the backup timer: " + written.error());
  TimerState timer;
  // systemd works from the units it has loaded, so it must reread the files before it enables the
  // timer. If the reload fails, enable is skipped and the first problem is the one shown.
  timer.problem = systemctl(ctx, {"daemon-reload"});
  if (!timer.problem) timer.problem = systemctl(ctx, {"enable", "--now", kBackupTimerName});
  timer.enabled = !timer.problem;
  return schedule_answer(ctx, schedule, timer);
}

}  // namespace orv
