// The whole-job checker: random studios downloaded by orvelle-core-host
// against the stand-in, with random faults, the host killed (SIGKILL) at
// random moments and started again as the page starts it, and the studio's
// catalog and files changing between jobs; once into a folder whose file
// system keeps extended attributes and once into one that keeps none. After
// every kill nothing complete may be lost and the state file must read; at
// the end the folder must hold what the service holds (see holdings.h).
// ORV_CHECK_* (README.md) scale it up and replay a seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>

#include "checker/holdings.h"
#include "checker/private_mounts.h"
#include "checker/random_studio.h"
#include "json/json_reader.h"
#include "support/env_number.h"
#include "support/host_kills.h"
#include "support/host_process.h"
#include "support/host_session.h"
#include "support/ramfs.h"
#include "support/random_faults.h"
#include "support/sandbox.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
using test::DiskScan;
using test::env_number;
using test::HostSession;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

struct CheckConfig {
  std::uint64_t seed = env_number("ORV_CHECK_SEED", 20270104);
  std::uint64_t first = env_number("ORV_CHECK_FIRST", 0);       // the first run of a leg
  std::uint64_t runs = env_number("ORV_CHECK_RUNS", 1);         // studios per leg
  std::uint64_t epochs = env_number("ORV_CHECK_EPOCHS", 3);     // catalogs per studio
  std::uint64_t kills = env_number("ORV_CHECK_KILLS", 3);       // per catalog
  std::uint64_t limit_mbps = env_number("ORV_CHECK_MBPS", 40);  // while killing
  bool trace = env_number("ORV_CHECK_TRACE", 0) != 0;           // events and files at each stop
};

struct Leg {
  const char* name;
  test::StudioMode mode;
  bool attributes;  // the download folder keeps user extended attributes
  std::uint64_t studio_base;
};
void PrintTo(const Leg& leg, std::ostream* out) {
  *out << leg.name;
}

class JobChecker : public test::SandboxTest, public ::testing::WithParamInterface<Leg> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening()) << server_.error();
    if (GetParam().attributes) {
      root_base_ = sandbox.path("dl");
      fs::create_directories(root_base_);
      if (!test::keeps_user_attributes(root_base_)) {
        GTEST_SKIP() << sandbox.home() << " keeps no user extended attributes";
      }
      return;
    }
    scratch_ = std::make_unique<test::Ramfs>();
    if (!scratch_->mounted()) {
      // Where CI runs (as root) the leg must run: a skip there would hide it.
      if (std::getenv("CI") != nullptr) FAIL() << scratch_->error();
      GTEST_SKIP() << scratch_->error();
    }
    ASSERT_FALSE(test::keeps_user_attributes(scratch_->path()));
    root_base_ = scratch_->path();
  }

  std::unique_ptr<HostSession> start_host(std::uint64_t journal_threshold) {
    return start_host_in(sandbox.home(), journal_threshold);
  }

  std::unique_ptr<HostSession> start_host_in(const fs::path& home,
                                             std::uint64_t journal_threshold) {
    ServiceSettings host = settings_;
    host.read_timeout_ms = 5000;
    host.retry_delay_ms = 20;
    host.keepalive_period_ms = 50;
    host.state_journal_threshold_bytes = journal_threshold;
    return std::make_unique<HostSession>(home, test::host_settings_file(host));
  }

  void run_studio(std::uint64_t run);

  CheckConfig config_;
  standin::Server server_{test::standin_options()};
  ServiceSettings settings_ = test::settings_for(server_);
  std::unique_ptr<test::Ramfs> scratch_;  // unmounted before the sandbox goes
  fs::path root_base_;
};

// The failed list of a saved state, one "[check]" line an item.
void print_failed(const std::string& whose, const std::string& state_text) {
  Result<DownloadState> saved = parse_json<DownloadState>(state_text);
  if (!saved.ok()) return;
  for (const DownloadItem& item : saved->failed) {
    std::cout << "[check] " << whose << ": " << item.path << "/" << item.filename << " ("
              << item.catalog_id.value_or("") << "): " << item.error.value_or("") << std::endl;
  }
}

// With ORV_CHECK_TRACE: what a stopped host told the page, but progress.
void print_events(test::HostSession& host) {
  for (const std::string& line : host.output()) {
    if (line.starts_with("{\"event\"") && line.find("download-progress") == std::string::npos) {
      std::cout << "[check]   " << line << std::endl;
    }
  }
}

// With ORV_CHECK_TRACE: every file under the download root, with its size.
void print_listing(const std::string& when, const DiskScan& files) {
  std::cout << "[check] files " << when << ":";
  for (const auto& [path, seen] : files) std::cout << " " << path << " (" << seen.size << ")";
  std::cout << std::endl;
}

void JobChecker::run_studio(std::uint64_t run) {
  const Leg& leg = GetParam();
  const std::uint64_t seed = config_.seed + run * 7919 + leg.studio_base;
  const std::uint64_t studio_id = leg.studio_base + run;
  std::mt19937_64 random(seed);
  std::cout << "[check] " << leg.name << ": studio " << studio_id << ", seed " << config_.seed
            << " run " << run << " (ORV_CHECK_SEED=" << config_.seed << " ORV_CHECK_FIRST=" << run
            << " ORV_CHECK_RUNS=1 replays it)" << std::endl;

  standin::Studio studio = test::random_studio(random, leg.mode, studio_id);
  server_.put_studio(studio);
  const fs::path root = root_base_ / ("run-" + std::to_string(run));
  test::Holdings holdings(server_, studio_id, root, studio.url);
  holdings.add_user_file("Notes of mine (keep).txt", "the user's own notes\n");
  holdings.add_user_file(studio.url + "/Mine too (keep).txt", std::string(5000, 'u'));
  // For half the studios of files mode a file of the user's stands where the
  // job needs a folder: it is moved aside, unchanged, for the folder.
  for (const standin::HeldFile& file : server_.held_files(studio_id)) {
    if (file.folders.empty() || random() % 2 != 0) continue;
    holdings.add_user_file(studio.url + "/" + file.folders.front(), "mine, where a folder goes\n");
    break;
  }

  std::set<std::string> faulted;
  int faults = 0;
  auto script_new_faults = [&] {
    std::vector<test::ServedFile> fresh;
    for (const test::ServedFile& file : holdings.served()) {
      if (faulted.insert(file.path).second) fresh.push_back(file);
    }
    for (const std::string& path : test::script_faults(
             server_, fresh, random, test::FaultMix::transport_and_changes, &faults)) {
      holdings.replaced_by_fault(path);
    }
  };
  script_new_faults();

  const std::uint64_t journal =
      random() % 2 == 0 ? 0 : ServiceSettings{}.state_journal_threshold_bytes;
  auto concurrency = [&] { return 1 + random() % 4; };
  auto start_job = [&](HostSession& host) {
    ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", concurrency()}})["ok"], true);
    json started =
        host.call("start_download", {{"studioId", studio_id}, {"downloadPath", root.string()}});
    ASSERT_TRUE(started["ok"].is_object()) << started.dump();
    std::cout << "[check] job: " << started["ok"].dump() << std::endl;
  };

  std::unique_ptr<HostSession> host = start_host(journal);
  json login = host->call("auth_login",
                          {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
  ASSERT_EQ(login["ok"]["success"], true) << login.dump();
  ASSERT_EQ(host->call("set_bandwidth_limit", {{"limitMbps", config_.limit_mbps}})["ok"], true);
  start_job(*host);
  if (HasFailure()) return;
  ASSERT_TRUE(wait_for([&] { return fs::exists(test::state_file_of(sandbox.home(), studio_id)); }));
  // For a quarter of the studios a second home (another user of the same
  // machine) backs up the same studio into the same folder meanwhile, for the
  // length of the first catalog: no file is written by both.
  std::unique_ptr<HostSession> neighbour;
  const fs::path neighbour_home = sandbox.path("neighbour-" + std::to_string(run));
  if (random() % 4 == 0) {
    const fs::path& home = neighbour_home;
    fs::create_directories(home);
    neighbour = start_host_in(home, journal);
    json signed_in = neighbour->call(
        "auth_login", {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
    ASSERT_EQ(signed_in["ok"]["success"], true) << signed_in.dump();
    start_job(*neighbour);
    if (HasFailure()) return;
  }
  auto neighbour_done = [&] {
    if (!neighbour) return;
    ASSERT_TRUE(wait_for([&] { return test::queue_idle(*neighbour); }, std::chrono::minutes(5)));
    const json status = test::queue_status(*neighbour);
    EXPECT_EQ(status["failed"], 0) << "the second home: " << status.dump();
    std::cout << "[check] the second home: " << status.dump() << std::endl;
    neighbour->finish();
    neighbour.reset();
    print_failed("the second home",
                 test::read_text(test::state_file_of(neighbour_home, studio_id)));
  };

  DiskScan last = holdings.scan();
  const DiskScan catalog_start = last;
  int kills = 0;
  // Stops the host, killed or closed (the closing save runs), and checks what
  // it left: the state file reads, nothing complete is lost.
  enum class Stop { kill, close };
  auto stop_and_check = [&](const std::string& when, Stop how) {
    how == Stop::kill ? host->kill() : host->finish();
    if (config_.trace) print_events(*host);
    host.reset();
    ++kills;
    test::expect_state_file_reads(sandbox.home(), studio_id, when);
    DiskScan now = holdings.scan();
    if (config_.trace) print_listing(when, now);
    holdings.expect_nothing_lost(last, now, when);
    last = std::move(now);
  };
  auto kill_and_check = [&](const std::string& when) { stop_and_check(when, Stop::kill); };
  // While no client runs, the service may replace a file: a part file of it
  // is then of another version, a copy already made an older one.
  auto maybe_revise_one = [&] {
    const std::vector<test::ServedFile> files = holdings.served();
    if (files.empty() || random() % 4 != 0) return;
    const std::string& path = files[random() % files.size()].path;
    holdings.before_replacing(path, last);
    server_.revise(path);
    std::cout << "[check] replaced while no client ran: " << path << std::endl;
  };
  auto restart = [&] {
    host = start_host(journal);
    test::resume_like_the_page(*host, studio_id, config_.limit_mbps);
    if (HasFailure()) return;
    ASSERT_EQ(host->call("set_concurrent_downloads", {{"count", concurrency()}})["ok"], true);
  };

  for (std::uint64_t epoch = 0; epoch < config_.epochs; ++epoch) {
    const std::string catalog = "catalog " + std::to_string(epoch + 1);
    for (std::uint64_t k = 0; k < config_.kills; ++k) {
      // Now and then the first kill lands as soon as the job has answered.
      if (k != 0 || random() % 6 != 0) {
        test::wait_for_kill_moment(*host, sandbox.home(), studio_id, random);
      } else {
        std::cout << "[check] killed as soon as the job answered" << std::endl;
      }
      kill_and_check(catalog + ", kill " + std::to_string(k + 1));
      if (HasFailure()) return;
      // Not in the first catalog: its check counts each entry's downloads,
      // and a second home may still be writing a copy of the old bytes.
      if (epoch > 0) maybe_revise_one();
      restart();
      if (HasFailure()) return;
    }
    if (epoch == 0) neighbour_done();
    if (HasFailure()) return;
    if (epoch + 1 == config_.epochs) break;
    // The service's holdings change while no client runs: entries come and
    // go, and some files get other bytes; then the user starts the job again.
    kill_and_check(catalog + ", before the catalog changed");
    if (HasFailure()) return;
    if (epoch == 0) holdings.expect_each_entry_once(catalog_start, last, catalog);
    test::change_studio(studio, random);
    server_.put_studio(studio);
    holdings.refresh();
    for (const test::ServedFile& file : holdings.served()) {
      if (random() % 4 != 0) continue;
      holdings.before_replacing(file.path, last);
      server_.revise(file.path);
    }
    script_new_faults();
    restart();
    if (HasFailure()) return;
    start_job(*host);
    if (HasFailure()) return;
  }

  // For a quarter of the studios the user clears the state (the queue and the
  // record of completed files go, the files stay) and starts the job again:
  // what is on disk counts by name and size, nothing is fetched twice or lost.
  if (random() % 4 == 0) {
    ASSERT_TRUE(host->call("cancel_all").contains("ok"));
    ASSERT_TRUE(host->call("reset_state").contains("ok"));
    std::cout << "[check] the state cleared, the job started again" << std::endl;
    holdings.state_cleared(holdings.scan());
    start_job(*host);
    if (HasFailure()) return;
    test::wait_for_kill_moment(*host, sandbox.home(), studio_id, random);
    kill_and_check("killed after the state was cleared and the job started again");
    if (HasFailure()) return;
    restart();
    if (HasFailure()) return;
  }

  // For half the studios: every file still to come fails for good; the user
  // cancels, the service recovers, the user retries the failed files, and the
  // app is killed at once or closed. Resuming alone must finish them.
  if (random() % 2 == 0) {
    standin::Fault down;
    down.kind = standin::Fault::Kind::status;
    down.times = 0;
    down.status = 500;
    down.path_prefix = "/";
    server_.add_fault(down);
    ASSERT_TRUE(wait_for([&] { return test::queue_idle(*host); }, std::chrono::minutes(5)));
    ASSERT_TRUE(host->call("cancel_all").contains("ok"));
    server_.clear_scripted_faults();
    ASSERT_TRUE(host->call("retry_failed").contains("ok"));
    const Stop how = random() % 2 == 0 ? Stop::kill : Stop::close;
    stop_and_check(how == Stop::kill ? "killed after the retry" : "closed after the retry", how);
    if (HasFailure()) return;
    restart();
    if (HasFailure()) return;
  }

  // Full speed for the rest: resuming and the last job must finish it.
  ASSERT_EQ(host->call("set_bandwidth_limit", {{"limitMbps", 0}})["ok"], true);
  ASSERT_TRUE(wait_for([&] { return test::queue_idle(*host); }, std::chrono::minutes(10)));
  const json status = test::queue_status(*host);
  std::cout << "[check] at the end: " << status.dump() << std::endl;
  // This command saves: the state file then holds the final lists.
  ASSERT_EQ(host->call("set_download_path", {{"downloadPath", root.string()}})["ok"], true);
  host->finish();
  host.reset();
  Result<DownloadState> saved =
      parse_json<DownloadState>(test::read_text(test::state_file_of(sandbox.home(), studio_id)));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(status["failed"], saved->failed.size()) << status.dump();
  print_failed("failed", test::read_text(test::state_file_of(sandbox.home(), studio_id)));

  const DiskScan end = holdings.scan();
  holdings.expect_nothing_lost(last, end, "at the end");
  if (config_.epochs == 1) holdings.expect_each_entry_once(catalog_start, end, "the one catalog");
  holdings.expect_backup_complete(end, *saved);
  std::cout << "[check] " << leg.name << ": " << holdings.entries() << " entries ("
            << holdings.total_bytes() << " bytes) in the last catalog, " << kills << " kills, "
            << faults << " files given faults, " << saved->failed.size() << " failed; "
            << server_.file_bytes_sent() << " file bytes served" << std::endl;
}

TEST_P(JobChecker, TheBackupHoldsWhatTheServiceHolds) {
  for (std::uint64_t run = config_.first; run < config_.first + config_.runs && !HasFailure();
       ++run) {
    run_studio(run);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Check, JobChecker,
    ::testing::Values(Leg{"Postings", test::StudioMode::postings, true, 2100},
                      Leg{"Files", test::StudioMode::files, true, 2200},
                      Leg{"PostingsNoAttributes", test::StudioMode::postings, false, 2300},
                      Leg{"FilesNoAttributes", test::StudioMode::files, false, 2400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
