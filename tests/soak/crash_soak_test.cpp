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
#include <thread>

#include "json/json_reader.h"
#include "model/download_state.h"
#include "soak/soak_job.h"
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
  fs::path state_file() const {
    return sandbox.path(".orvelle-downloader/state-" + std::to_string(studio()) + ".json");
  }
  fs::path journal_file() const {
    fs::path journal = state_file();
    return journal.replace_extension(".journal");
  }
  // Size and time of the state file and its journal: a change is a save.
  std::string state_writes_seen() const {
    std::string seen;
    for (const fs::path& path : {state_file(), journal_file()}) {
      std::error_code error;
      const auto size = fs::file_size(path, error);
      const auto time = fs::last_write_time(path, error);
      seen += std::to_string(error ? 0 : size) + "/" +
              std::to_string(time.time_since_epoch().count()) + ";";
    }
    return seen;
  }
  static json status(HostSession& host) { return host.call("get_queue_status")["ok"]; }
  static bool idle(HostSession& host) {
    json now = status(host);
    return now.is_object() && now["queued"] == 0 && now["active"] == 0;
  }

  // What the page does at start: the saved session, the user's studio, and
  // resume_all when its queue holds items; the bandwidth field is sent too.
  void resume_like_the_page(HostSession& host) {
    ASSERT_EQ(host.call("auth_get_state")["ok"]["authenticated"], true);
    ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", config_.limit_mbps}})["ok"], true);
    json switched = host.call("switch_studio", {{"studioId", studio()}})["ok"];
    ASSERT_TRUE(switched.is_object());
    if (switched["queued"].get<std::uint64_t>() > 0) {
      ASSERT_EQ(host.call("resume_all")["ok"], true);
    }
  }

  // Waits for a random kind of moment: a random delay, the next progress
  // event (mid-body), the next completion (the rename is done, the state
  // save and the next transfer's start follow at once), or the next state
  // write seen on disk (the kill lands while the save finishes: the journal's
  // flush, the old journal's removal after a snapshot).
  void wait_for_kill_moment(HostSession& host, std::mt19937_64& random) {
    const int kind = static_cast<int>(random() % 10);
    if (kind < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 800));
      return;
    }
    if (kind >= 8) {
      const std::string before = state_writes_seen();
      int polls = 0;
      wait_for(
          [&] {
            if (state_writes_seen() != before) return true;
            return ++polls % 400 == 0 && idle(host);
          },
          std::chrono::seconds(60));
      return;
    }
    const char* event = kind < 6 ? "download-progress" : "download-complete";
    const std::size_t seen = host.events(event).size();
    int polls = 0;
    wait_for(
        [&] {
          if (host.events(event).size() > seen) return true;
          return ++polls % 40 == 0 && idle(host);
        },
        std::chrono::seconds(60));
  }

  // The file as the last save left it must read with the strict reader, and
  // its journal, when one follows it, holds whole lines but for a cut last one.
  void expect_state_file_reads(int kill) {
    ASSERT_TRUE(fs::exists(state_file())) << "after kill " << kill;
    Result<DownloadState> saved = parse_json<DownloadState>(test::read_text(state_file()));
    ASSERT_TRUE(saved.ok()) << "after kill " << kill << ": " << saved.error();
    EXPECT_EQ(saved->studio_id, studio());
    const std::string journal = test::read_text(journal_file());
    std::size_t start = 0;
    for (std::size_t end = journal.find('\n'); end != std::string::npos;
         start = end + 1, end = journal.find('\n', start)) {
      EXPECT_TRUE(json::accept(journal.substr(start, end - start)))
          << "after kill " << kill << ": a whole journal line does not read";
    }
    if (!journal.empty()) ++journals_found_;
    if (start < journal.size()) ++journal_lines_cut_;
  }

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
  json started = host->call("start_download", {{"studioId", studio()}, {"downloadPath", root()}});
  ASSERT_EQ(started["ok"]["count"], files.size()) << started.dump();
  // Kills before the first save would only test an empty restart.
  ASSERT_TRUE(wait_for([&] { return fs::exists(state_file()); }));

  int kills = 0;
  for (; kills < config_.kills; ++kills) {
    wait_for_kill_moment(*host, random);
    host->kill();
    host.reset();
    expect_state_file_reads(kills + 1);
    if (HasFatalFailure()) return;
    host = start_host();
    resume_like_the_page(*host);
    if (HasFatalFailure()) return;
  }

  // Full speed for the rest. Resuming alone must finish the job: every item,
  // the one in transfer at each kill included, was in the saved queue.
  ASSERT_EQ(host->call("set_bandwidth_limit", {{"limitMbps", 0}})["ok"], true);
  ASSERT_TRUE(wait_for([&] { return idle(*host); }, std::chrono::minutes(10)));
  json last = status(*host);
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
