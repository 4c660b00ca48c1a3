// What the user is shown of a job, against the stand-in: figures that add up
// to the files on disk across a second job, a studio switch and a restart,
// and a queue that waits while no server can be reached and goes on by
// itself once one answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "download/job_tally.h"
#include "download/queue_status.h"
#include "download/start_download.h"
#include "integration/download_fixture.h"
#include "support/host_process.h"
#include "support/host_session.h"

namespace orv {
namespace {

using nlohmann::json;
using test::HostSession;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

struct OnDisk {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The finished files under `folder` (no part files or their marks).
OnDisk on_disk(const std::string& folder) {
  OnDisk out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".part") || name.find(".part.") != std::string::npos) continue;
    ++out.files;
    out.bytes += entry.file_size();
  }
  return out;
}

class JobFiguresTest : public test::DownloadTest {
 protected:
  json start(std::uint64_t studio, const std::string& folder) {
    core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio; });
    auto answer = start_download(core.ctx, studio, folder, DownloadOptions{});
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer ? json::parse(answer->text) : json();
  }
  JobFigures figures() { return get_queue_status(core.state()).job; }

  void expect_matches_disk(const JobFigures& job, const std::string& folder,
                           std::uint64_t on_disk_files) {
    const OnDisk disk = on_disk(folder);
    EXPECT_EQ(job.files, disk.files);
    EXPECT_EQ(job.files_done, disk.files);
    EXPECT_EQ(job.on_disk_files, on_disk_files);
    EXPECT_EQ(job.bytes, disk.bytes);
    EXPECT_EQ(job.bytes_done, disk.bytes);
    EXPECT_DOUBLE_EQ(job.percentage, 100.0);
    EXPECT_EQ(job.failed, 0u);
  }
};

// A second job into another, empty folder counts its own files only; a job
// that finds everything in place says so, at 100 %.
TEST_F(JobFiguresTest, EachJobCountsItsOwnFiles) {
  const std::string first = root() + "/first";
  const std::string second = root() + "/second";
  start(sample::kPostingStudioId, first);
  ASSERT_TRUE(wait_settled());
  expect_matches_disk(figures(), first, 0);

  start(sample::kPostingStudioId, second);
  ASSERT_TRUE(wait_settled());
  expect_matches_disk(figures(), second, 0);

  const json again = start(sample::kPostingStudioId, second);
  EXPECT_EQ(again["count"], 0);
  expect_matches_disk(figures(), second, on_disk(second).files);
  EXPECT_EQ(get_queue_status(core.state()).state, "finished");
}

// No server answers at first: the items are not tried for real, nothing
// fails, the status says the queue waits; once a server listens there the
// job goes on by itself.
TEST_F(JobFiguresTest, AnUnreachableServiceIsWaitedForAndTheJobGoesOnByItself) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  ASSERT_GE(media.size(), 2u);
  int port = 0;
  {
    standin::Server gone(test::standin_options());
    ASSERT_TRUE(gone.listening()) << gone.error();
    port = gone.port();
  }
  ServiceSettings offline = *core.ctx.settings;
  offline.connect_to = "127.0.0.1:" + std::to_string(port);
  offline.service_wait_first_ms = 50;
  offline.service_wait_max_ms = 200;
  core.ctx.settings = std::make_shared<const ServiceSettings>(offline);

  std::vector<DownloadItem> items;
  for (std::size_t i = 0; i < 2; ++i) items.push_back(item_for(media[i], root()));
  core.state().download_area.with([&](DownloadManagerState& area) {
    for (const DownloadItem& item : items) area.queue.push_back(item);
    begin_job_tally(area, 0, 0);
  });
  run({});
  ASSERT_TRUE(wait_for([&] { return get_queue_status(core.state()).state == "waiting"; }));
  const QueueStatus waiting = get_queue_status(core.state());
  EXPECT_TRUE(waiting.retry_in_ms.has_value());
  EXPECT_EQ(waiting.failed, 0u);
  // Several waits pass while nobody listens; no attempt is counted.
  ASSERT_TRUE(wait_for([&] {
    return core.state().download_area.with(
        [](const DownloadManagerState& area) { return area.service_wait.misses >= 3; });
  }));
  core.state().download_area.with([](const DownloadManagerState& area) {
    for (const DownloadItem& item : area.queue) EXPECT_EQ(item.retries, 0u) << item.filename;
    EXPECT_TRUE(area.failed.empty());
  });

  standin::Options back = test::standin_options();
  back.port = port;
  standin::Server again(back);
  ASSERT_TRUE(again.listening()) << again.error();
  ASSERT_TRUE(wait_settled());
  const DownloadManagerState done = area();
  EXPECT_TRUE(done.failed.empty());
  for (const DownloadItem& item : items) EXPECT_TRUE(fs::exists(final_path(item))) << item.filename;
  EXPECT_TRUE(events_named("download-error").empty());
  EXPECT_EQ(get_queue_status(core.state()).state, "finished");
}

class HostJobFiguresTest : public test::DownloadTest {
 protected:
  json host_settings() const {
    ServiceSettings host = settings;
    host.read_timeout_ms = 10000;
    host.retry_delay_ms = 20;
    host.keepalive_period_ms = 100;
    return test::host_settings_file(host);
  }
  static json status(HostSession& host) { return host.call("get_queue_status")["ok"]; }
  static void sign_in(HostSession& host) {
    ASSERT_EQ(host.call("auth_login", {{"email", sample::kDemoEmail},
                                       {"password", sample::kDemoPassword}})["ok"]["success"],
              true);
  }
  static json switch_to_posting_studio(HostSession& host) {
    return host.call("switch_studio", {{"studioId", sample::kPostingStudioId}})["ok"];
  }
};

// Paused mid-transfer, the queue comes back paused after a restart: nothing
// starts until Resume. Finished, the figures match the disk, and stay the
// same across another restart and a job that finds everything in place.
TEST_F(HostJobFiguresTest, APauseOutlivesARestartAndTheFiguresMatchTheDisk) {
  json before_restart;
  {
    HostSession host(sandbox.home(), host_settings());
    sign_in(host);
    ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", 1}})["ok"], true);
    json started = host.call("start_download",
                             {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}});
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    ASSERT_TRUE(wait_for([&] { return !host.events("download-progress").empty(); }));
    ASSERT_EQ(host.call("pause_all")["ok"], true);
    ASSERT_TRUE(wait_for([&] { return status(host)["active"] == 0; }));
    const json paused = status(host);
    EXPECT_EQ(paused["state"], "paused");
    // The bytes of the paused file stay counted.
    EXPECT_GT(paused["job"]["bytesDone"].get<std::uint64_t>(), 0u);
    before_restart = paused["job"];
    host.finish();
  }
  json figures;
  {
    HostSession host(sandbox.home(), host_settings());
    sign_in(host);
    const json back = switch_to_posting_studio(host);
    EXPECT_EQ(back["state"], "paused");
    EXPECT_EQ(back["paused"], true);
    // The same figures, the paused file's part bytes included.
    EXPECT_EQ(back["job"], before_restart);
    EXPECT_EQ(status(host)["active"], 0);
    ASSERT_EQ(host.call("set_bandwidth_limit", {{"limitMbps", 0}})["ok"], true);
    ASSERT_EQ(host.call("resume_all")["ok"], true);
    ASSERT_TRUE(
        wait_for([&] { return status(host)["state"] == "finished"; }, std::chrono::seconds(60)));
    figures = status(host)["job"];
    const OnDisk disk = on_disk(root());
    EXPECT_EQ(figures["files"], disk.files);
    EXPECT_EQ(figures["filesDone"], disk.files);
    EXPECT_EQ(figures["bytes"], disk.bytes);
    EXPECT_EQ(figures["bytesDone"], disk.bytes);
    EXPECT_EQ(figures["percentage"].dump(), "100.0");
    host.finish();
  }
  HostSession host(sandbox.home(), host_settings());
  sign_in(host);
  const json restarted = switch_to_posting_studio(host);
  EXPECT_EQ(restarted["job"], figures);
  EXPECT_EQ(restarted["state"], "finished");
  json again = host.call("start_download",
                         {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}});
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  EXPECT_EQ(again["ok"]["count"], 0);
  const json in_place = status(host)["job"];
  EXPECT_EQ(in_place["files"], figures["files"]);
  EXPECT_EQ(in_place["filesOnDisk"], figures["files"]);
  EXPECT_EQ(in_place["percentage"].dump(), "100.0");
}

}  // namespace
}  // namespace orv
