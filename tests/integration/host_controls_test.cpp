// The queue controls, studio switching and the keep-alive through
// orvelle-core-host against the stand-in, with a bandwidth limit that keeps
// transfers mid-body long enough to act on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "integration/download_fixture.h"
#include "json/json_reader.h"
#include "model/download_state.h"
#include "support/host_process.h"
#include "support/host_session.h"
#include "support/queue_items.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class HostControlsTest : public test::DownloadTest {
 protected:
  json host_settings(std::uint64_t keepalive_period_ms = 100) const {
    ServiceSettings host = settings;
    host.read_timeout_ms = 10000;
    host.retry_delay_ms = 20;
    host.keepalive_period_ms = keepalive_period_ms;
    return test::host_settings_file(host);
  }
  fs::path state_file(std::uint64_t studio) const {
    return sandbox.path(".orvelle-downloader/state-" + std::to_string(studio) + ".json");
  }
  json saved(std::uint64_t studio) const {
    return json::parse(test::read_text(state_file(studio)), nullptr, false);
  }
  static json status(HostSession& host) { return host.call("get_queue_status")["ok"]; }
  // Whether `id` is among the items a saved queue leads with: every item in
  // transfer is saved ahead of the waiting ones, four of them at most.
  static bool leads_the_queue(const json& file, const std::string& id) {
    if (!file.is_object() || !file["queue"].is_array()) return false;
    const json& queue = file["queue"];
    for (std::size_t i = 0; i < std::min<std::size_t>(queue.size(), 4); ++i) {
      if (queue[i]["id"] == id) return true;
    }
    return false;
  }

  // Signs in and starts the posting studio's job at 1 Mbps; returns once a
  // transfer is inside a file large enough (at least 2 s at that rate) to
  // act on it mid-body. The first such file's first answer also drips
  // slowly, so a command sent after its first progress event lands inside it
  // however loaded the machine is.
  void start_slow_job(HostSession& host) {
    for (const MediaItem& media : media_of(sample::kPostingStudioId)) {
      if (media.size < 250'000) continue;
      add_fault(media,
                test::fault(standin::Fault::Kind::drip, 1, 4096, std::chrono::milliseconds(200)));
      break;
    }
    ASSERT_EQ(host.call("auth_login", {{"email", sample::kDemoEmail},
                                       {"password", sample::kDemoPassword}})["ok"]["success"],
              true);
    ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", 1}})["ok"], true);
    json started = host.call("start_download",
                             {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}});
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    queued_at_start = started["ok"]["count"].get<int>();
    ASSERT_TRUE(wait_for(
        [&] {
          for (const json& event : host.events("download-progress")) {
            const json& file = event["payload"]["download"];
            const auto size = file["size"].get<std::uint64_t>();
            if (size >= 250'000 && file["downloaded"].get<std::uint64_t>() < size) return true;
          }
          return false;
        },
        std::chrono::seconds(60)));
  }

  int queued_at_start = 0;
};

TEST_F(HostControlsTest, StatusFiguresFromAStudioFile) {
  for (const char* name : {"a", "b", "c"}) sandbox.write_file(std::string("dl/s/") + name, "x");
  DownloadState file;
  file.studio_id = 77;
  file.download_path = root();
  for (const char* name : {"a", "b", "c"}) file.completed_paths.push_back(root() + "/s/" + name);
  DownloadItem failed;
  failed.id = "1-video-1";
  failed.status = item_status::kFailed;
  file.failed.push_back(failed);
  sandbox.write_file(".orvelle-downloader/state-77.json", to_pretty_text(to_json(file)));

  HostSession host(sandbox.home(), host_settings());
  json switched = host.call("switch_studio", {{"studioId", 77}})["ok"];
  EXPECT_EQ(switched["completed"], 3);
  EXPECT_EQ(switched["failed"], 1);
  EXPECT_EQ(switched["total"], 4);
  EXPECT_EQ(switched["percentage"].dump(), "75.0");
  EXPECT_EQ(host.call("set_concurrent_downloads", {{"count", 5}})["ok"], true);
  EXPECT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", 5000}})["ok"], true);
  json after = status(host);
  EXPECT_EQ(after["maxConcurrent"], 5);
  EXPECT_EQ(after["bandwidthLimit"], 5000);
  EXPECT_TRUE(host.call("set_concurrent_downloads", {{"count", -1}}).contains("error"));
  EXPECT_TRUE(host.call("set_bandwidth_limit", {{"limitMbps", 2.5}}).contains("error"));
}

// The concurrency and the bandwidth limit are the user's: they come back
// after a restart (also one by a crash right after the change) and stay
// through studio switches; a damaged file gives the defaults and the start
// goes on.
TEST_F(HostControlsTest, TheSettingsComeBackAfterARestart) {
  {
    HostSession host(sandbox.home(), host_settings());
    ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 6}})["ok"], true);
    ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", 12}})["ok"], true);
  }
  {
    HostSession host(sandbox.home(), host_settings());
    json kept = status(host);
    EXPECT_EQ(kept["maxConcurrent"], 6);
    EXPECT_EQ(kept["bandwidthLimit"], 12);
    json switched = host.call("switch_studio", {{"studioId", 77}})["ok"];
    EXPECT_EQ(switched["maxConcurrent"], 6);
    EXPECT_EQ(switched["bandwidthLimit"], 12);
    ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 2}})["ok"], true);
    host.kill();
  }
  {
    HostSession host(sandbox.home(), host_settings());
    EXPECT_EQ(status(host)["maxConcurrent"], 2);
    EXPECT_EQ(status(host)["bandwidthLimit"], 12);
  }
  sandbox.write_file(".config/orvelle-downloader/transfers.json", "{\"max_concurrent\": ");
  HostSession host(sandbox.home(), host_settings());
  EXPECT_EQ(status(host)["maxConcurrent"], 4);
  EXPECT_EQ(status(host)["bandwidthLimit"], 0);
  const std::vector<std::string> logged = host.log_lines();
  EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& line) {
    return line.find("transfers.json") != std::string::npos;
  }));
}

// The queue runs as many transfers as the setting allows, never more; a
// raised count starts more at once, a lowered one stops nothing that runs.
TEST_F(HostControlsTest, TheCountOfTransfersFollowsTheSetting) {
  HostSession host(sandbox.home(), host_settings());
  ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 2}})["ok"], true);
  start_slow_job(host);
  if (HasFatalFailure()) return;
  std::size_t most = 0;
  auto active = [&] {
    json now = status(host);
    EXPECT_LE(now["active"].get<std::size_t>(), now["maxConcurrent"].get<std::size_t>());
    most = std::max(most, now["active"].get<std::size_t>());
    return now["active"].get<std::size_t>();
  };
  ASSERT_TRUE(wait_for([&] { return active() == 2; }));
  ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 4}})["ok"], true);
  ASSERT_TRUE(wait_for([&] { return active() == 4; }));
  ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 1}})["ok"], true);
  EXPECT_GT(status(host)["active"], 1);  // nothing that runs is stopped
  ASSERT_EQ(host.call("cancel_all")["ok"], true);
  EXPECT_EQ(most, 4u);
}

TEST_F(HostControlsTest, PauseResumeSwitchAndCancelMidTransfer) {
  HostSession host(sandbox.home(), host_settings());
  start_slow_job(host);

  // Paused: the item goes back to the head of the queue as "paused", its
  // part file stays, and the keep-alive writes that to the file.
  ASSERT_EQ(host.call("pause_all")["ok"], true);
  ASSERT_TRUE(wait_for([&] { return status(host)["active"] == 0; }));
  // On a loaded machine a file may finish between the job's start and the pause.
  const int finished_before_pause = static_cast<int>(host.events("download-complete").size());
  json paused_file;
  ASSERT_TRUE(wait_for([&] {
    paused_file = saved(sample::kPostingStudioId);
    return paused_file.is_object() && !paused_file["queue"].empty() &&
           paused_file["queue"][0]["status"] == "paused" &&
           paused_file["queue"][0]["downloaded"].get<std::uint64_t>() > 0;
  }));
  const json head = paused_file["queue"][0];
  const std::string part =
      head["path"].get<std::string>() + "/" + head["filename"].get<std::string>() + ".part";
  EXPECT_TRUE(fs::exists(part));

  // A → B → A: every item of A not yet finished comes back, still paused.
  EXPECT_EQ(host.call("switch_studio", {{"studioId", sample::kFilesStudioId}})["ok"]["queued"], 0);
  json back = host.call("switch_studio", {{"studioId", sample::kPostingStudioId}})["ok"];
  EXPECT_EQ(back["queued"], queued_at_start - finished_before_pause);
  EXPECT_EQ(back["paused"], true);
  EXPECT_EQ(back["state"], "paused");

  // Resumed, the transfer continues from its part file.
  server.clear_requests();
  ASSERT_EQ(host.call("resume_all")["ok"], true);
  ASSERT_TRUE(wait_for([&] { return !fs::exists(part); }));
  bool ranged = false;
  for (const standin::RequestRecord& request : server.requests()) {
    if (request.header("Range") ==
        "bytes=" + std::to_string(head["downloaded"].get<std::uint64_t>()) + "-") {
      ranged = true;
    }
  }
  EXPECT_TRUE(ranged);

  // Cancelled: nothing queued or active, the next part file is kept.
  ASSERT_TRUE(wait_for([&] { return status(host)["active"] >= 1; }));
  ASSERT_EQ(host.call("cancel_all")["ok"], true);
  json cancelled = status(host);
  EXPECT_EQ(cancelled["queued"], 0);
  EXPECT_EQ(cancelled["active"], 0);
  EXPECT_GE(cancelled["completed"], 1);
}

// The file in transfer when the host ends, by a crash (the keep-alive's last
// save must hold it) or at the end of its input as when the window closes (a
// keep-alive too slow to have saved: the exit's own save must hold it), is
// the first the restarted host resumes, and resuming alone finishes the job.
TEST_F(HostControlsTest, TheFileInTransferSurvivesARestart) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "crash" : "window closed");
    fs::remove(state_file(sample::kPostingStudioId));
    fs::remove_all(root());
    std::string moving;
    {
      HostSession host(sandbox.home(), host_settings(crash ? 100 : 600'000));
      start_slow_job(host);
      if (HasFatalFailure()) return;
      moving = host.events("download-progress").back()["payload"]["download"]["id"];
      if (crash) {
        ASSERT_TRUE(
            wait_for([&] { return leads_the_queue(saved(sample::kPostingStudioId), moving); }));
        host.kill();
      }
    }
    json file = saved(sample::kPostingStudioId);
    ASSERT_TRUE(file.is_object());
    EXPECT_TRUE(leads_the_queue(file, moving)) << file.dump();

    HostSession again(sandbox.home(), host_settings());
    ASSERT_EQ(again.call("auth_get_state")["ok"]["authenticated"], true);
    json back = again.call("switch_studio", {{"studioId", sample::kPostingStudioId}})["ok"];
    EXPECT_EQ(back["queued"].get<int>() + back["completed"].get<int>(), queued_at_start);
    ASSERT_EQ(again.call("set_bandwidth_limit", {{"limitMbps", 0}})["ok"], true);
    ASSERT_EQ(again.call("resume_all")["ok"], true);
    ASSERT_TRUE(wait_for([&] {
      json now = status(again);
      return now["queued"] == 0 && now["active"] == 0;
    }));
    EXPECT_EQ(status(again)["completed"], queued_at_start);
    EXPECT_EQ(status(again)["failed"], 0);
  }
}

// A job is on disk when its answer comes: killed right after it, before any
// file finished and long before the keep-alive's first save, the restarted
// host still has the whole queue.
TEST_F(HostControlsTest, ANewJobIsOnDiskWhenItsAnswerComes) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  // No file finishes, so no transfer's save writes the queue either.
  add_fault(media.front(), test::fault(standin::Fault::Kind::stall, 0, 0, std::chrono::minutes(2)));
  int queued = 0;
  {
    HostSession host(sandbox.home(), host_settings(600'000));
    ASSERT_EQ(host.call("auth_login", {{"email", sample::kDemoEmail},
                                       {"password", sample::kDemoPassword}})["ok"]["success"],
              true);
    json started = host.call("start_download",
                             {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}});
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    queued = started["ok"]["count"].get<int>();
    host.kill();
  }
  ASSERT_EQ(queued, static_cast<int>(media.size()));
  HostSession again(sandbox.home(), host_settings(600'000));
  json back = again.call("switch_studio", {{"studioId", sample::kPostingStudioId}})["ok"];
  EXPECT_EQ(back["queued"], queued) << back.dump();
}

// A cancel and a retry of failed files change what a restart must resume:
// each reaches the state file without waiting for the keep-alive (none runs
// here), and a kill after it keeps it.
TEST_F(HostControlsTest, ACancelAndARetryReachTheStateFile) {
  struct Case {
    const char* name;
    std::vector<const char*> commands;
    std::size_t queued;  // in the file, and after the restart
    std::size_t failed;
  };
  const Case cases[] = {
      {"a cancel", {"cancel_all"}, 0, 1},
      {"a retry after a cancel", {"cancel_all", "retry_failed"}, 1, 0},
  };
  constexpr std::uint64_t kStudio = 77;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadState file;
    file.studio_id = kStudio;
    file.download_path = root();
    file.queue = {test::queue_item("1-q-1", item_status::kQueued, root() + "/s"),
                  test::queue_item("1-q-2", item_status::kQueued, root() + "/s")};
    file.failed = {test::queue_item("1-f-1", item_status::kFailed, root() + "/s")};
    sandbox.write_file(".orvelle-downloader/state-77.json", to_pretty_text(to_json(file)));
    {
      HostSession host(sandbox.home(), host_settings(600'000));
      ASSERT_EQ(host.call("switch_studio", {{"studioId", kStudio}})["ok"]["queued"], 2);
      for (const char* command : c.commands) ASSERT_TRUE(host.call(command).contains("ok"));
      EXPECT_TRUE(wait_for([&] {
        const json now = saved(kStudio);
        return now.is_object() && now["queue"].size() == c.queued &&
               now["failed"].size() == c.failed;
      }));
      host.kill();
    }
    HostSession again(sandbox.home(), host_settings(600'000));
    json back = again.call("switch_studio", {{"studioId", kStudio}})["ok"];
    EXPECT_EQ(back["queued"], c.queued) << back.dump();
    EXPECT_EQ(back["failed"], c.failed) << back.dump();
  }
}

// The files studio keeps its downloads in a studio folder named after it.
TEST_F(HostControlsTest, ResetKeepsFilesAndClearFilesDeletesOnlyTheStudioFolder) {
  sandbox.write_file("dl-sibling/keep.txt", "keep");
  sandbox.write_file("dl/other/keep.txt", "keep");
  HostSession host(sandbox.home(), host_settings());
  ASSERT_EQ(host.call("auth_login", {{"email", sample::kLegacyEmail},
                                     {"password", sample::kLegacyPassword}})["ok"]["success"],
            true);
  const json job = {{"studioId", sample::kFilesStudioId}, {"downloadPath", root()}};
  json first = host.call("start_download", job);
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  const int files = first["ok"]["count"].get<int>();
  ASSERT_TRUE(wait_for([&] { return status(host)["completed"] == files; }));

  ASSERT_EQ(host.call("cancel_all")["ok"], true);
  ASSERT_EQ(host.call("reset_state")["ok"], true);
  EXPECT_FALSE(fs::exists(state_file(sample::kFilesStudioId)));
  EXPECT_EQ(status(host)["completed"], 0);
  EXPECT_EQ(status(host)["downloadPath"], root());
  const std::string studio_folder = root() + "/" + sample::kFilesStudioUrl;
  ASSERT_TRUE(fs::exists(studio_folder));

  // A new job skips what is on disk and counts it as completed again; a file
  // the catalog gives no size for is only confirmed with the server (its
  // last bytes), never fetched again or moved aside.
  json again = host.call("start_download", job);
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  EXPECT_EQ(again["ok"]["skipped"].get<int>() + again["ok"]["count"].get<int>(), files);
  EXPECT_LE(again["ok"]["count"].get<int>(), 1);
  ASSERT_TRUE(wait_for([&] { return status(host)["completed"] == files; }));
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    EXPECT_EQ(entry.path().string().find(".__moved"), std::string::npos) << entry.path();
  }

  ASSERT_EQ(host.call("cancel_all")["ok"], true);
  ASSERT_EQ(host.call("clear_files")["ok"], true);
  EXPECT_FALSE(fs::exists(studio_folder));
  EXPECT_TRUE(sandbox.exists("dl/other/keep.txt"));
  EXPECT_TRUE(sandbox.exists("dl-sibling/keep.txt"));
  EXPECT_FALSE(fs::exists(state_file(sample::kFilesStudioId)));
  EXPECT_EQ(status(host)["completed"], 0);
}

TEST_F(HostControlsTest, DownloadLocationCommands) {
  sandbox.write_file("Media/northwind/a.mp3", std::string(1000, 'a'));
  sandbox.write_file("Media/northwind/b.mp3.part", "b");
  HostSession host(sandbox.home(), host_settings());
  ASSERT_EQ(host.call("switch_studio", {{"studioId", 5}})["ok"]["downloadPath"], nullptr);
  EXPECT_EQ(host.call("set_download_path", {{"downloadPath", "~/Media"}})["ok"], true);
  EXPECT_EQ(status(host)["downloadPath"], "~/Media");
  EXPECT_EQ(saved(5)["download_path"], "~/Media");
  json check = host.call("check_download_path",
                         {{"downloadPath", "~/Media"}, {"studioUrl", "northwind"}})["ok"];
  EXPECT_EQ(
      check.dump(),
      R"({"exists":true,"file_count":1,"file_in_the_way":null,"folder_name":"northwind","studio_folder_exists":true,"total_bytes":1000})");
  // The headless host has no picker: it answers as a cancelled one.
  EXPECT_EQ(host.call("select_folder")["ok"], nullptr);
}

}  // namespace
}  // namespace orv
