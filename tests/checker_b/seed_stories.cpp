// The kinds of run a seed may be: jobs in a row over a changing catalog,
// two homes sharing a download folder, and a file that fails for good.
#include <thread>

#include "checker_b/random_pick.h"
#include "checker_b/seed_run.h"

namespace orv::check {

using nlohmann::json;

namespace {

const std::uint64_t kLimits[] = {0, 16, 48};  // Mbps while kills are to come

}  // namespace

void SeedRun::run_jobs() {
  choose_journal(50);
  std::unique_ptr<HostHome> home = make_home("home");
  const int jobs = 1 + static_cast<int>(random_() % 3);
  note(std::to_string(jobs) + " jobs");
  for (int job = 1; job <= jobs && ok(); ++job) {
    if (job > 1) model_.change(random_, root_);
    serve_catalog();
    if (job == 1) place_files_of_the_user();
    note("job " + std::to_string(job) + ": " + std::to_string(entries_.size()) + " entries, " +
         std::to_string(script_faults()) + " faults");
    limit_mbps_ = pick(random_, kLimits);
    start_job(*home, job == 1);
    const int kills = static_cast<int>(random_() % 4);
    // Now and then the kill comes before the new queue can have been saved.
    const bool at_once = kills > 0 && chance(random_, 6);
    if (ok() && !at_once) require(home->wait_job_saved(), "the job's start");
    for (int kill = 0; kill < kills && ok(); ++kill) kill_and_resume(*home, at_once && kill == 0);
    if (!ok() || !finish_job(*home, "job " + std::to_string(job))) return;
    if (!close_and_reopen(*home, chance(random_, 50))) return;
    check_counts(*home, check_job(job), 0);
  }
}

void SeedRun::run_two_homes() {
  choose_journal(50);
  std::unique_ptr<HostHome> a = make_home("home-a");
  std::unique_ptr<HostHome> b = make_home("home-b");
  serve_catalog();
  place_files_of_the_user();
  note("two homes, one folder: " + std::to_string(entries_.size()) + " entries, " +
       std::to_string(script_faults()) + " faults");
  // The second job starts a little later and runs slower, so it meets the
  // first one's files half done, and the first one finishes them first.
  const std::uint64_t later_ms = random_() % 300;
  limit_mbps_ = 16;
  const std::uint64_t limit_a = chance(random_, 70) ? 48 : 16;
  note("home-b starts " + std::to_string(later_ms) + " ms later");
  for (HostHome* home : {a.get(), b.get()}) {
    if (!require(home->start_signed_in(), "starting a host")) return;
  }
  if (!require(a->set_limit(limit_a), "the bandwidth limit")) return;
  if (!require(b->set_limit(limit_mbps_), "the bandwidth limit")) return;
  if (!require(a->send_job(root_), "start_download")) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(later_ms));
  if (!require(b->send_job(root_), "start_download")) return;
  for (HostHome* home : {a.get(), b.get()}) {
    if (!require(home->wait_job_saved(), "the start of the job")) return;
  }
  if (chance(random_, 50)) kill_and_resume(chance(random_, 50) ? *a : *b, false, Hosts::running);
  if (!ok() || !watch_until_idle(*a, *b)) return;
  for (HostHome* home : {a.get(), b.get()}) {
    if (!close_and_reopen(*home, chance(random_, 50))) return;
  }
  const auto files = check_job(1);
  check_counts(*a, files, 0);
  check_counts(*b, files, 0);
}

// Every attempt at `victim` fails: at once with a 500, or (`slow`) after a
// stall and with the connection cut, so the attempt ends well after the
// saves the files before it caused.
void SeedRun::refuse_for_good(const Entry& victim, bool slow) {
  standin::Fault refused;
  refused.path_prefix = victim.address.path;
  refused.times = 0;
  if (!slow) {
    refused.kind = standin::Fault::Kind::status;
    server_->add_fault(refused);
    return;
  }
  refused.kind = standin::Fault::Kind::stall;
  refused.delay = std::chrono::milliseconds(150);
  server_->add_fault(refused);
  refused.kind = standin::Fault::Kind::drop_after;
  server_->add_fault(refused);
}

bool SeedRun::expect_failed(HostHome& home, std::uint64_t failing, const std::string& when) {
  const json status = home.status();
  if (status["failed"] == failing) return true;
  findings_.add(when + ", the queue shows " + status["failed"].dump() + " failed instead of " +
                std::to_string(failing) + ": " + status.dump());
  return false;
}

// Three ways to the failed list: two files added to a finished job, the
// second failing (a save between them often holds it in the queue just as
// Retry Failed puts it back), a job with kills and restarts, and a job
// started again after Clear State while the file still fails.
void SeedRun::run_failing_file() {
  // The failed record is a line of the journal in most of these runs.
  choose_journal(90);
  const int way = static_cast<int>(random_() % 3);
  // At the keep-alive's usual pace no save falls between the two files.
  if (way == 0) settings_.keepalive_period_ms = ServiceSettings{}.keepalive_period_ms;
  std::unique_ptr<HostHome> home = make_home("home");
  serve_catalog();
  place_files_of_the_user();
  int job = 1;
  if (way == 0) {
    note("a job of " + std::to_string(entries_.size()) + " entries, then two more");
    limit_mbps_ = 0;
    start_job(*home, true);
    if (!ok() || !finish_job(*home, "the first job")) return;
    // Closed and opened again: no save of the first job is still due.
    if (!close_and_reopen(*home, true)) return;
    check_counts(*home, check_job(job++), 0);
    if (!ok()) return;
    model_.add_two_at_end(random_, root_);
    serve_catalog();
  }
  // Mostly the last file of the queue: it fails when the rest is done.
  const Entry victim =
      entries_[way == 0 || chance(random_, 80) ? entries_.size() - 1 : random_() % entries_.size()];
  const std::uint64_t failing =
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const Entry& e) { return e.address.path == victim.address.path; });
  refuse_for_good(victim, victim.file.size > 0 && (way == 2 || chance(random_, 50)));
  note("'" + victim.label + "' fails for good (" + std::to_string(failing) + " entries), " +
       std::to_string(entries_.size()) + " entries, " +
       std::to_string(way == 0 ? 0 : script_faults(victim.address.path)) + " other faults");
  limit_mbps_ = way == 0 ? 0 : pick(random_, kLimits);
  start_job(*home, job == 1);
  if (ok()) require(home->wait_job_saved(), "the job's start");
  for (int kill = way == 0 ? 0 : static_cast<int>(random_() % 3); kill > 0 && ok(); --kill) {
    kill_and_resume(*home, false);
  }
  if (!ok() || !finish_job(*home, "the job")) return;
  if (!expect_failed(*home, failing, "after the last attempts")) return;
  if (way == 1 && chance(random_, 50)) {
    if (!close_and_reopen(*home, false)) return;
    if (!expect_failed(*home, failing, "after a restart")) return;
  }
  if (way == 2) {
    note("Clear State, the job started again");
    for (const char* command : {"cancel_all", "reset_state"}) {
      if (home->host().call(command)["ok"] != true) {
        return findings_.add(std::string(command) + " failed");
      }
    }
    start_job(*home, false);
    if (ok()) require(home->wait_job_saved(), "the job's second start");
    if (!ok() || !finish_job(*home, "the job started again")) return;
    if (!expect_failed(*home, failing, "after the job started again")) return;
  }
  // Cancel, mend the file on the service, Retry Failed, close, open again:
  // resuming alone must then finish the job.
  home->keep_state_for_a_look("failed");
  if (home->host().call("cancel_all")["ok"] != true) return findings_.add("cancel_all failed");
  server_->remove_faults(victim.address.path);
  const json retried = home->host().call("retry_failed");
  if (retried["ok"] != failing) return findings_.add("retry_failed answered " + retried.dump());
  if (!close_and_reopen(*home, true)) return;
  check_counts(*home, check_job(job), 0);
}

SeedOutcome run_seed(std::uint64_t seed, FileSystem fs, const std::filesystem::path& disk_folder,
                     const std::filesystem::path& download_folder) {
  (void)fs;  // the folders are on it already
  SeedRun run(seed, disk_folder, download_folder);
  std::mt19937_64 kind(seed);
  const int which = static_cast<int>(kind() % 100);
  if (which < 55) {
    run.run_jobs();
  } else if (which < 75) {
    run.run_two_homes();
  } else {
    run.run_failing_file();
  }
  return run.outcome();
}

}  // namespace orv::check
