// The crash soak: a download job against the stand-in with random faults,
// while the core host is killed (SIGKILL) at random moments and started again
// on the same HOME, resuming the saved queue the way the page does. Resuming
// alone finishes the job: every file is on disk once, byte for byte as served,
// and the state file parsed after every kill. ORV_SOAK_* (see soak_job.h and README.md) scale it
// up and replay a seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <random>

#include "soak/soak_job.h"
#include "support/host_kills.h"
#include "support/host_process.h"
#include "support/host_session.h"
#include "support/sandbox.h"
#include "support/standin_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

struct Leg {
  const char* name;
  std::uint64_t studio;
  // Saves above this size go to the journal; 0 puts every save after the
  // first snapshot there.
  std::uint64_t journal_threshold = ServiceSettings{}.state_journal_threshold_bytes;
};
void PrintTo(const Leg& leg, std::ostream* out) {
  *out << leg.name;
}

class CrashSoak : public test::SandboxTest, public ::testing::WithParamInterface<Leg> {
 protected:
  std::unique_ptr<HostSession> start_host() {
    ServiceSettings host = settings_;
    host.read_timeout_ms = 5000;
    host.retry_delay_ms = 20;
    host.keepalive_period_ms = 50;
    host.state_journal_threshold_bytes = GetParam().journal_threshold;
    return std::make_unique<HostSession>(sandbox.home(), test::host_settings_file(host));
  }

  std::string root() const { return sandbox.path("dl").string(); }
  std::uint64_t studio() const { return GetParam().studio; }

  void expect_files_as_served(const std::vector<test::SoakFile>& files) {
    for (const test::SoakFile& file : files) {
      EXPECT_FALSE(fs::exists(file.final_path + ".part")) << file.final_path;
      ASSERT_TRUE(fs::is_regular_file(file.final_path)) << file.final_path;
      EXPECT_TRUE(test::read_text(file.final_path) == server_.expected_bytes(file.host, file.path))
          << file.final_path << " differs from what the stand-in serves";
    }
    std::size_t on_disk = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      if (entry.is_regular_file()) ++on_disk;
    }
    EXPECT_EQ(on_disk, files.size()) << "stray files (.part, .__moved, duplicates) in " << root();
  }

  std::uint64_t total_size(const std::vector<test::SoakFile>& files) {
    std::uint64_t total = 0;
    for (const test::SoakFile& file : files) {
      total += server_.expected_bytes(file.host, file.path).size();
    }
    return total;
  }

  // Leftover temporary files of state saves cut by a kill.
  std::size_t stray_temporaries() const {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sandbox.path(".orvelle-downloader"), error)) {
      if (entry.path().extension() == ".tmp") ++count;
    }
    return count;
  }

  int journals_found_ = 0;  // kills after which a journal followed the state file
  int journal_lines_cut_ = 0;
  test::SoakConfig config_ = test::soak_config();
  standin::Server server_{test::soak_standin_options(config_)};
  ServiceSettings settings_ = test::settings_for(server_);
};

TEST_P(CrashSoak, KilledHostLosesNothing) {
  ASSERT_TRUE(server_.listening()) << server_.error();
  const std::uint64_t seed = config_.seed ^ studio();
  std::cout << "[soak] " << GetParam().name << ": seed " << config_.seed
            << " (ORV_SOAK_SEED replays it), " << config_.files << " files, " << config_.kills
            << " kills" << std::endl;
  std::mt19937_64 random(seed);
  auto session = server_.session_for(sample::kDemoEmail);
  ASSERT_TRUE(session.has_value());
  auto listed = test::soak_files(settings_, *session, studio(), root());
  ASSERT_TRUE(listed.has_value());
  const std::vector<test::SoakFile>& files = *listed;
  ASSERT_GE(files.size(), config_.files);
  const int faults = config_.faults ? test::script_faults(server_, files, random) : 0;

  std::unique_ptr<HostSession> host = start_host();
  json login = host->call("auth_login",
                          {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
  ASSERT_EQ(login["ok"]["success"], true) << login.dump();
  ASSERT_EQ(host->call("set_bandwidth_limit", {{"limitMbps", config_.limit_mbps}})["ok"], true);
  // Kept across the restarts, as the page's field is.
  ASSERT_EQ(host->call("set_concurrent_downloads", {{"count", config_.lanes}})["ok"], true);
  json started = host->call("start_download", {{"studioId", studio()}, {"downloadPath", root()}});
  ASSERT_EQ(started["ok"]["count"], files.size()) << started.dump();
  // Kills before the first save would only test an empty restart.
  ASSERT_TRUE(wait_for([&] { return fs::exists(test::state_file_of(sandbox.home(), studio())); }));

  int kills = 0;
  for (; kills < config_.kills; ++kills) {
    test::wait_for_kill_moment(*host, sandbox.home(), studio(), random);
    host->kill();
    host.reset();
    const test::StateFileReading reading = test::expect_state_file_reads(
        sandbox.home(), studio(), "after kill " + std::to_string(kills + 1));
    journals_found_ += reading.journal ? 1 : 0;
    journal_lines_cut_ += reading.cut_line ? 1 : 0;
    if (HasFailure()) return;
    host = start_host();
    test::resume_like_the_page(*host, studio(), config_.limit_mbps);
    if (HasFatalFailure()) return;
  }

  // Full speed for the rest. Resuming alone must finish the job: every item,
  // the one in transfer at each kill included, was in the saved queue.
  ASSERT_EQ(host->call("set_bandwidth_limit", {{"limitMbps", 0}})["ok"], true);
  ASSERT_TRUE(wait_for([&] { return test::queue_idle(*host); }, std::chrono::minutes(10)));
  json last = test::queue_status(*host);
  EXPECT_EQ(last["completed"], files.size()) << last.dump();
  EXPECT_EQ(last["failed"], 0) << last.dump();
  // A save (this command saves) clears what kills left of earlier saves; the
  // running host's own save may still be under way for a moment.
  ASSERT_EQ(host->call("set_download_path", {{"downloadPath", root()}})["ok"], true);
  EXPECT_TRUE(wait_for([&] { return stray_temporaries() == 0; }, std::chrono::seconds(10)))
      << stray_temporaries() << " temporaries of cut state saves are left behind";
  host.reset();

  expect_files_as_served(files);
  const std::uint64_t total = total_size(files);
  const std::uint64_t sent = server_.file_bytes_sent();
  std::cout << "[soak] " << GetParam().name << ": " << kills << " kills survived, " << faults
            << " faults scripted; " << total << " bytes in " << files.size() << " files, " << sent
            << " bytes served, " << (sent > total ? sent - total : 0) << " fetched again ("
            << (total ? 100.0 * (sent - std::min(sent, total)) / total : 0.0) << "%); "
            << journals_found_ << " kills left a journal, " << journal_lines_cut_
            << " with a line cut" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Soak, CrashSoak,
                         ::testing::Values(Leg{"DirectUrls", sample::kSyntheticStudioId},
                                           Leg{"StorageKeys", sample::kSyntheticFilesStudioId},
                                           Leg{"DirectUrlsJournal", sample::kSyntheticStudioId, 0},
                                           Leg{"StorageKeysJournal",
                                               sample::kSyntheticFilesStudioId, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
