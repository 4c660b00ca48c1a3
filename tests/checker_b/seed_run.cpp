#include "checker_b/seed_run.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>

#include "checker_b/random_pick.h"
#include "support/sandbox.h"
#include "support/standin_fixture.h"

namespace orv::check {

using nlohmann::json;
namespace fs = std::filesystem;
using standin::Fault;

namespace {

// Shared by both waits for a job; their messages spell out "2 minutes", so change them together.
constexpr auto kJobDeadline = std::chrono::minutes(2);

std::string random_bytes(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// One fault on a file, failing at most one attempt (or two 500s) of the
// three an item has. A revise fault cut short makes the next attempt resume
// a file that meanwhile changed on the service.
std::vector<Fault> random_faults(std::mt19937_64& random, const Entry& entry) {
  const std::uint64_t size = entry.file.size;
  // Lies in 0 to size - 1, so a cut falls before the last byte: a size of 1000 gives 0 to 999.
  // Sizes 0 and 1 give 0, which also avoids a modulo by zero.
  const std::uint64_t cut = size > 1 ? random() % size : 0;
  Fault fault;
  fault.path_prefix = entry.address.path;
  switch (random() % 12) {
    case 0:
    case 1:
      fault.kind = Fault::Kind::status;
      fault.times = 1 + static_cast<int>(random() % 2);
      return {fault};
    case 2:
      fault.kind = Fault::Kind::drop_after;
      fault.bytes = cut;
      return {fault};
    case 3:
      fault.kind = Fault::Kind::short_body;
      fault.bytes = cut;
      return {fault};
    case 4:
      fault.kind = Fault::Kind::stall;  // well inside the read time-out
      fault.delay = std::chrono::milliseconds(50 + random() % 250);
      return {fault};
    case 5:
      fault.kind = Fault::Kind::ignore_range;
      return {fault};
    case 6:
      fault.kind = Fault::Kind::range_416;
      return {fault};
    case 7:
      fault.kind = Fault::Kind::no_length;
      return {fault};
    case 11:
      fault.kind = Fault::Kind::revise;
      return {fault};
    default: {
      // Copied once the path prefix is set, so both faults aim at the same file. Rolls 8, 9 and 10
      // land here, a quarter of the cases.
      Fault revise = fault;
      revise.kind = Fault::Kind::revise;
      fault.kind = Fault::Kind::drop_after;
      fault.bytes = cut;
      return {revise, fault};
    }
  }
}

}  // namespace

// The multiplication spreads neighbouring seeds apart and may wrap, as unsigned arithmetic allows.
// The server has to exist before the settings, which are derived from it, and the model takes the
// first draws of the generator.
SeedRun::SeedRun(std::uint64_t seed, const fs::path& disk_folder, const fs::path& download_folder)
    : random_(seed * 0x9E3779B97F4A7C15ULL + 0x5EEDULL),
      disk_folder_(disk_folder),
      root_(download_folder / "dl") {
  standin::Options options = test::standin_options();
  options.worker_threads = 8;
  server_ = std::make_unique<standin::Server>(options);
  if (!server_->listening()) findings_.add("the stand-in is not listening: " + server_->error());
  settings_ = test::settings_for(*server_);
  // The longest scripted stall is 50 + 249 = 299 ms, so a stall alone stays far below this
  // time-out.
  settings_.read_timeout_ms = 2000;
  settings_.retry_delay_ms = 20;
  settings_.keepalive_period_ms = 50;
  model_ = StudioModel::random(random_);
  note(model_.files_mode() ? "files mode" : "posting mode");
}

// Every save after the first snapshot goes to the journal, or none does
// (the queues here are far below the usual threshold).
void SeedRun::choose_journal(int percent) {
  // A home turns the settings into its own form when it is constructed, so this choice reaches
  // only homes made after it.
  const bool journal = chance(random_, percent);
  if (journal) settings_.state_journal_threshold_bytes = 0;
  note(journal ? "journal on" : "journal off");
}

// The homes (and their hosts) have ended with the run: their reports are in.
SeedOutcome SeedRun::outcome() {
  for (std::string& report : sanitizer_reports_) findings_.add(std::move(report));
  sanitizer_reports_.clear();
  // The findings are moved out while the story stays, so this is meant for one call at the end.
  return {std::move(findings_), story_};
}

// Turns a failed status into a finding and hands back whether it was good, so callers can stop
// before steps that depend on it.
bool SeedRun::require(const Status& status, const std::string& doing) {
  if (!status) findings_.add(doing + ": " + status.error());
  return status.ok();
}

// The home keeps a reference to the report list and adds to it even in its destructor, so this
// object must outlive it.
std::unique_ptr<HostHome> SeedRun::make_home(const std::string& name) {
  return std::make_unique<HostHome>(disk_folder_ / name, settings_, kStudioId, sanitizer_reports_);
}

// Files of the user's around and inside the studio's folders, and one where
// a folder of the job must go.
void SeedRun::place_files_of_the_user() {
  auto place = [&](const fs::path& path) {
    const std::string bytes = random_bytes(random_, 10 + random_() % 5000);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    // Without a seed no other version is accepted for this file: later checks want exactly these
    // bytes, in place or moved aside.
    kept_.push_back({path, bytes, "a file placed before the first job", std::nullopt});
  };
  place(root_ / "notes.txt");
  place(root_ / "other" / "keep.bin");
  place(root_.parent_path() / "beside.bin");
  const std::vector<std::string> spots = model_.blocking_spots();
  std::string blocked;
  if (!spots.empty() && chance(random_, 60)) {
    blocked = pick(random_, spots);
    place(root_ / blocked);
    note("a file where folder '" + blocked + "' must go");
  }
  // When the blocking file sits at the studio folder's own path, no folder can be created there to
  // hold this one.
  if (blocked != model_.studio_folder()) place(root_ / model_.studio_folder() / "mine.txt");
}

void SeedRun::serve_catalog() {
  server_->define_studio(model_.studio());
  entries_ = model_.entries(*server_);
  note_versions();
}

// Runs right before each disk check, because a revise fault can change a served file in mid-job
// and files on disk are judged against the versions in the book.
void SeedRun::note_versions() {
  for (const Entry& entry : entries_) book_.note(entry, *server_);
}

int SeedRun::script_faults(const std::string& spared) {
  // Starting with the spared path makes its insert fail, so it gets no fault of its own. Entries
  // that share a path get one draw between them, as the insert comes before the chance.
  std::set<std::string> seen = {spared};
  int scripted = 0;
  for (const Entry& entry : entries_) {
    if (!seen.insert(entry.address.path).second || !chance(random_, 35)) continue;
    const std::vector<Fault> faults = random_faults(random_, entry);
    if (std::getenv("ORV_CHECK_DEBUG") != nullptr) {
      for (const Fault& f : faults) {
        std::cout << "[debug] fault " << static_cast<int>(f.kind) << " x" << f.times << " bytes "
                  << f.bytes << " on " << entry.label << std::endl;
      }
    }
    server_->add_faults(faults);
    ++scripted;
  }
  return scripted;
}

// The limit is set before the download is requested, so the transfer starts under it. A home that
// is already running skips the start and takes the new job in the same host.
void SeedRun::start_job(HostHome& home, bool first) {
  if (!home.running()) {
    const Status started = first ? home.start_signed_in() : home.restart_resuming(limit_mbps_);
    if (!require(started, "starting the host")) return;
  }
  if (!require(home.set_limit(limit_mbps_), "the bandwidth limit")) return;
  require(home.start_job(root_), "start_download");
}

void SeedRun::kill_and_resume(HostHome& home, bool at_once, Hosts others) {
  if (at_once) {
    note("killed at once after start_download");
  } else {
    const testb::KillMoment moment = testb::random_kill_moment(random_);
    testb::wait_for_kill_moment(home.host(), moment, random_, home.saves());
    note(std::string("killed ") + testb::name_of(moment));
  }
  home.kill();
  // The disk is judged between the kill and the restart, before the resumed host can repair
  // anything. With another home's host still running, `others` keeps part files out of the check.
  note_versions();
  check_unfinished(root_, book_, kept_, others, findings_);
  if (chance(random_, 25)) revise_while_down();
  require(home.restart_resuming(limit_mbps_), "the start after a kill");
}

// The service replaces a file while no host runs: a partial file of it must
// not be continued with the new bytes.
void SeedRun::revise_while_down() {
  // A copy, not a reference: serving the catalog again replaces the entries, and the label is
  // still needed afterwards. The list must not be empty, or the modulo divides by zero.
  const Entry entry = entries_[random_() % entries_.size()];
  model_.revise(entry.file.seed);
  serve_catalog();
  note("'" + entry.label + "' revised meanwhile");
}

// While both hosts of two homes run: every file under a final name must be
// whole at every moment, not only once both are done.
bool SeedRun::watch_until_idle(HostHome& a, HostHome& b) {
  for (HostHome* home : {&a, &b}) {
    if (!require(home->set_limit(0), "lifting the bandwidth limit")) return false;
  }
  const auto until = std::chrono::steady_clock::now() + kJobDeadline;
  while (std::chrono::steady_clock::now() < until) {
    note_versions();
    check_unfinished(root_, book_, kept_, Hosts::running, findings_);
    // Stopping here keeps one bad file from being reported again on every 40 ms pass.
    if (!ok()) return false;
    if (testb::idle(a.host()) && testb::idle(b.host())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  findings_.add("the jobs of the two homes did not finish within 2 minutes");
  return false;
}

// Idle means nothing is queued or in transfer, not that every item succeeded; failed items are
// judged by check_counts.
bool SeedRun::finish_job(HostHome& home, const std::string& what) {
  if (!require(home.set_limit(0), "lifting the bandwidth limit")) return false;
  if (home.wait_idle(kJobDeadline)) return true;
  findings_.add(what + " did not finish within 2 minutes: " + home.status().dump());
  return false;
}

// As when the user closes the window (the closing save) or the machine
// stops (a kill), then starts the app again.
bool SeedRun::close_and_reopen(HostHome& home, bool clean) {
  clean ? home.finish() : home.kill();
  note(clean ? "closed" : "killed when done");
  // Items the saved state does not show as completed may be fetched again, so the reopened queue
  // has to become idle once more.
  if (!require(home.restart_resuming(0), "the start after the job")) return false;
  return finish_job(home, "resuming after the restart");
}

std::map<std::string, fs::path> SeedRun::check_job(int job) {
  note_versions();
  std::map<std::string, fs::path> files = check_finished(root_, entries_, book_, kept_, findings_);
  if (std::getenv("ORV_CHECK_DEBUG") != nullptr) {
    for (const auto& [label, path] : files) {
      std::cout << "[debug] job " << job << ": " << label << " -> " << path << std::endl;
    }
  }
  for (const Entry& entry : entries_) {
    auto file = files.find(entry.label);
    if (file == files.end()) continue;
    // An entry may have taken a file kept from an earlier job. Listing that path twice would make
    // the next check fail: the first record claims the file, and the second finds it claimed and
    // reports it lost.
    const bool known = std::any_of(kept_.begin(), kept_.end(),
                                   [&](const KeptFile& k) { return k.path == file->second; });
    if (!known) {
      // The seed lets a later job leave another whole version of the same file here without a
      // finding.
      kept_.push_back({file->second, test::read_text(file->second),
                       "the file of " + entry.label + " from job " + std::to_string(job),
                       entry.file.seed});
    }
  }
  return files;
}

void SeedRun::check_counts(HostHome& home, const std::map<std::string, fs::path>& files,
                           std::uint64_t failed) {
  // The set spans all jobs of this home, so a path counts once however often it is fetched. Only
  // paths still on disk count: with five recorded and one gone, the queue must say four completed.
  for (const auto& [label, path] : files) home.recorded.insert(path);
  std::uint64_t on_disk = 0;
  for (const fs::path& path : home.recorded) {
    std::error_code error;
    if (fs::exists(path, error)) ++on_disk;
  }
  const json status = home.status();
  if (status.is_object() && status["queued"] == 0 && status["active"] == 0 &&
      status["failed"] == failed && status["completed"] == on_disk) {
    return;
  }
  std::string unrecorded;
  // Read only to explain a mismatch. Parsing without exceptions turns a missing or broken file
  // into a non-object, which leaves the saved set empty, so each recorded path on disk is then
  // listed.
  const json state =
      json::parse(test::read_text(testb::state_file_of(home.dir(), kStudioId)), nullptr, false);
  std::set<std::string> saved;
  if (state.is_object()) {
    for (const json& p : state["completed_paths"]) saved.insert(p.get<std::string>());
  }
  for (const fs::path& path : home.recorded) {
    std::error_code error;
    if (fs::exists(path, error) && !saved.contains(path.string())) {
      unrecorded += " '" + path.lexically_relative(root_).string() + "'";
      for (const auto& [label, file] : files) {
        if (file == path) unrecorded += " (" + label + ")";
      }
    }
  }
  findings_.add("the queue of " + home.dir().filename().string() + " says " + status.dump() +
                " while " + std::to_string(on_disk) + " of its completed files are on disk and " +
                std::to_string(failed) + " should have failed; not in its list:" + unrecorded);
}

}  // namespace orv::check
