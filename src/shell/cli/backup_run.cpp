/*
 * Runs one download job through the command table and follows it to its end. run_backup plans and
 * starts the job, then loops: events from the shell go into a JobWatch, which joins their per-file
 * bytes with the counts of get_queue_status into the figures for the display. Once the queue is
 * empty it takes the remaining events, waits a limited time for the receipt and reads the failed
 * files from the shared download state.
 */
#include "shell/cli/backup_run.h"

#include <chrono>
#include <map>

#include "context/event_names.h"
#include "shell/cli/command_call.h"
#include "shell/cli/job_plan.h"

namespace orv::cli {

namespace {

using nlohmann::json;

constexpr auto kPollEvery = std::chrono::milliseconds(200);
// A job's receipt is written a moment after its queue is done: the run waits
// for it this long before it ends without one.
constexpr auto kReceiptWait = std::chrono::seconds(10);

// The exit status stays at RunOutcome's default, kCannotRun, so a caller needs to set nothing but
// the reason.
RunOutcome cannot_run(std::string problem) {
  RunOutcome outcome;
  outcome.problem = std::move(problem);
  return outcome;
}

// Steady time, so a change of the system clock cannot disturb the speed; only the difference
// between two readings means anything.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The case is chosen by the start of the error text, so rewording "Not authenticated" where it is
// produced would turn the sign-in hint into the general message.
std::string start_problem(const std::string& error) {
  if (error.starts_with("Not authenticated")) {
    return "not signed in: open the window and sign in first";
  }
  return "cannot reach the service to fetch the studio's catalog: " + error;
}

// Follows the job's events and status; bytes of files in transfer count
// from their last progress.
class JobWatch {
 public:
  explicit JobWatch(ProgressDisplay& display) : display_(display) {}

  void take(const std::vector<CliEvent>& events) {
    for (const CliEvent& event : events) take(event);
  }

  const std::string& receipt() const { return receipt_; }

  ProgressFigures figures(const json& status, std::uint64_t at_ms) {
    ProgressFigures f;
    f.files_done = status.value("completed", std::uint64_t{0});
    f.files_failed = status.value("failed", std::uint64_t{0});
    f.files_total = status.value("total", std::uint64_t{0});
    f.bytes_total = status.value("totalBytes", std::uint64_t{0});
    f.bytes_done = status.value("bytesDownloaded", std::uint64_t{0});
    // With 700 bytes in the status and two files at 50 and 30, 780 are shown.
    for (const auto& [id, bytes] : in_transfer_) f.bytes_done += bytes;
    // Events are taken before the status is read, so a file that completes in between can be
    // counted in both for one round. The cap hides that: 1030 of 1000 becomes 1000. A total of 0
    // sets no cap.
    if (f.bytes_total != 0) f.bytes_done = std::min(f.bytes_done, f.bytes_total);
    f.bytes_per_second = speed_.add(at_ms, f.bytes_done);
    return f;
  }

 private:
  void take(const CliEvent& event) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object
    // and is dropped by the next line.
    json payload = json::parse(event.payload, nullptr, false);
    if (!payload.is_object()) return;
    if (event.name == event::kDownloadProgress) {
      const json item = payload.value("download", json::object());
      // Fetched as plain JSON and tested below, so an id or a byte count of another type is
      // skipped rather than thrown on.
      const json id = item.value("id", json());
      const json bytes = item.value("downloaded", json());
      if (id.is_string() && bytes.is_number_unsigned()) {
        // Replaces the earlier figure: each progress event states the file's bytes so far, not an
        // increment.
        in_transfer_[id.get<std::string>()] = bytes.get<std::uint64_t>();
      }
    } else if (event.name == event::kDownloadComplete) {
      // From here the file's bytes are left to the status; keeping the entry would count them
      // twice.
      in_transfer_.erase(payload.value("id", std::string()));
      display_.file_done(payload.value("filename", std::string()));
    } else if (event.name == event::kBackupReceipt) {
      // A receipt of another kind must not end the wait in run_backup.
      if (payload.value("kind", std::string()) == "job") {
        receipt_ = payload.value("path", std::string());
      }
    } else if (event.name == event::kDownloadError) {
      const json item = payload.value("download", json());
      if (!item.is_object()) return;
      in_transfer_.erase(item.value("id", std::string()));
      display_.file_failed(item.value("filename", std::string()),
                           payload.value("error", std::string()));
    }
  }

  ProgressDisplay& display_;
  std::string receipt_;
  std::map<std::string, std::uint64_t> in_transfer_;
  SpeedMeter speed_;
};

// Copies the texts out inside with(), so the caller holds no reference into the shared state.
std::vector<FailedFile> failed_files(const CoreContext& ctx) {
  return ctx.state->download_area.with([](const DownloadManagerState& area) {
    std::vector<FailedFile> files;
    for (const DownloadItem& item : area.failed) {
      files.push_back({item.path + "/" + item.filename, item.error.value_or("failed")});
    }
    return files;
  });
}

}  // namespace

RunOutcome run_backup(const CommandTable& table, const CoreContext& ctx, CliShell& shell,
                      const CliArgs& args, ProgressDisplay& display,
                      const std::atomic<bool>& stop) {
  Result<JobPlan> plan = plan_job(table, ctx, args);
  if (!plan) return cannot_run(plan.error());
  Result<json> started =
      call_command(table, ctx, "start_download",
                   {{"studioId", plan->studio_id}, {"downloadPath", plan->folder}});
  if (!started) return cannot_run(start_problem(started.error()));

  JobWatch watch(display);
  RunOutcome outcome;
  for (;;) {
    // This call's wait is what paces the loop; there is no other sleep.
    watch.take(shell.take_events(kPollEvery));
    Result<json> status = call_command(table, ctx, "get_queue_status");
    if (!status) return cannot_run("cannot read the queue: " + status.error());
    const std::uint64_t at = now_ms();
    outcome.figures = watch.figures(*status, at);
    display.update(outcome.figures, at);
    // Tested before `stop`, so a job that is already done is reported as done even if the
    // interruption arrives in the same round.
    if ((*status)["queued"] == 0 && (*status)["active"] == 0) break;
    if (stop.load()) {
      put_back_saved_folder(ctx, args, *plan);
      return cannot_run("interrupted: the next run continues where this one stopped");
    }
  }
  // Takes without waiting what came in between the last take and the status that ended the loop,
  // so the last files still reach the display.
  watch.take(shell.take_events(std::chrono::milliseconds(0)));
  const auto receipt_until = std::chrono::steady_clock::now() + kReceiptWait;
  // Running out of time is no failure: the receipt stays empty and the exit status depends on the
  // failed files alone.
  while (watch.receipt().empty() && !stop.load() &&
         std::chrono::steady_clock::now() < receipt_until) {
    watch.take(shell.take_events(kPollEvery));
  }
  outcome.receipt = watch.receipt();
  put_back_saved_folder(ctx, args, *plan);
  display.finish(outcome.figures);
  outcome.failed = failed_files(ctx);
  outcome.exit_status = outcome.failed.empty() ? kAllInBackup : kSomeFailed;
  return outcome;
}

}  // namespace orv::cli
