// A whole download job through orvelle-core-host against the stand-in: sign
// in, start the job, poll the queue status until it is done, then check every
// file against the stand-in and run the job once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "catalog/media_list.h"
#include "integration/download_fixture.h"
#include "service/catalog_fetch.h"
#include "support/host_process.h"
#include "support/host_session.h"

namespace orv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sample = standin::sample;
using test::HostSession;

class HostJobTest : public test::DownloadTest {
 protected:
  json host_settings() const {
    ServiceSettings host = settings;
    host.read_timeout_ms = 5000;
    host.retry_delay_ms = 20;
    host.keepalive_period_ms = 100;
    return test::host_settings_file(host);
  }

  // Polls the status until nothing is queued or in transfer.
  static json wait_until_done(HostSession& host) {
    json status;
    test::wait_for(
        [&] {
          status = host.call("get_queue_status")["ok"];
          return status.is_object() && status["queued"] == 0 && status["active"] == 0;
        },
        std::chrono::seconds(120));
    return status;
  }
};

TEST_F(HostJobTest, ASampleStudioDownloadsCompletelyAndASecondJobSkipsEverything) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  ASSERT_FALSE(media.empty());
  HostSession host(sandbox.home(), host_settings());
  json login =
      host.call("auth_login", {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
  ASSERT_EQ(login["ok"]["success"], true) << login.dump();

  const json args = {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}};
  json first = host.call("start_download", args);
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  EXPECT_EQ(first["ok"]["count"], media.size());
  EXPECT_EQ(first["ok"]["skipped"], 0);

  json status = wait_until_done(host);
  EXPECT_EQ(status["queued"], 0) << status.dump();
  EXPECT_EQ(status["failed"], 0) << status.dump();
  EXPECT_EQ(status["completed"], media.size());
  EXPECT_TRUE(host.events("download-error").empty());
  EXPECT_EQ(host.events("download-complete").size(), media.size());

  for (const MediaItem& m : media) {
    const std::string file = root() + "/" + m.path + "/" + m.filename;
    SCOPED_TRACE(file);
    const std::string expected = served_bytes(m);
    ASSERT_FALSE(expected.empty());
    const std::string got = test::read_text(file);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_FALSE(fs::exists(file + ".part"));
  }

  server.clear_requests();
  json second = host.call("start_download", args);
  ASSERT_TRUE(second.contains("ok")) << second.dump();
  EXPECT_EQ(second["ok"]["count"], 0);
  EXPECT_EQ(second["ok"]["skipped"], media.size());
  status = wait_until_done(host);
  EXPECT_EQ(status["failed"], 0);
  // Only the catalog was asked for: no file was fetched again.
  for (const standin::RequestRecord& request : server.requests()) {
    EXPECT_EQ(request.path, "/app/download/catalog");
  }
}

// Catalog entries whose names meet (two media of one kind in a posting, a
// 220-byte title, "a.pdf.part" listed before "a.pdf", two keys at one path, a
// file where another needs a folder) each end up as a file of their own in
// the studio's folder, and nothing else is left there; a second job skips
// them all.
TEST_F(HostJobTest, EntriesWhoseNamesMeetEachGetAFileOfTheirOwn) {
  HostSession host(sandbox.home(), host_settings());
  json login =
      host.call("auth_login", {{"email", sample::kDemoEmail}, {"password", sample::kDemoPassword}});
  ASSERT_EQ(login["ok"]["success"], true) << login.dump();
  const std::pair<std::uint64_t, std::string> studios[] = {
      {sample::kTwinNamesStudioId, sample::kTwinNamesStudioUrl},
      {sample::kTwinFilesStudioId, sample::kTwinFilesStudioUrl}};

  for (const auto& [studio, folder] : studios) {
    SCOPED_TRACE(folder);
    core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio; });
    const std::vector<MediaItem> media = media_of(studio);
    ASSERT_GE(media.size(), 6u);
    json first = host.call("start_download", {{"studioId", studio}, {"downloadPath", root()}});
    ASSERT_TRUE(first.contains("ok")) << first.dump();
    EXPECT_EQ(first["ok"]["count"], media.size());
    json status = wait_until_done(host);
    EXPECT_EQ(status["failed"], 0) << status.dump();

    std::set<std::string> expected;
    for (const MediaItem& m : media) {
      const std::string file = root() + "/" + m.path + "/" + m.filename;
      SCOPED_TRACE(m.id + ": " + file);
      EXPECT_TRUE(expected.insert(file).second) << "shares its file";
      EXPECT_TRUE(m.path == folder || m.path.rfind(folder + "/", 0) == 0) << m.path;
      EXPECT_TRUE(test::read_text(file) == served_bytes(m));
    }
    std::set<std::string> on_disk;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root() + "/" + folder, error), end; it != end;
         it.increment(error)) {
      if (!it->is_directory()) on_disk.insert(it->path().string());
    }
    EXPECT_EQ(on_disk, expected);
  }
  EXPECT_TRUE(host.events("download-error").empty());

  server.clear_requests();
  for (const auto& [studio, folder] : studios) {
    json again = host.call("start_download", {{"studioId", studio}, {"downloadPath", root()}});
    ASSERT_TRUE(again.contains("ok")) << again.dump();
    EXPECT_EQ(again["ok"]["count"], 0) << folder;
    EXPECT_EQ(again["ok"]["skipped"], media_of(studio).size()) << folder;
  }
  wait_until_done(host);
  for (const standin::RequestRecord& request : server.requests()) {
    EXPECT_EQ(request.path, "/app/download/catalog");
  }
}

// The "done" records' paths in the studio's state journal.
std::set<std::string> journaled_done(const fs::path& journal) {
  std::set<std::string> paths;
  std::istringstream lines(test::read_text(journal));
  for (std::string line; std::getline(lines, line);) {
    const json record = json::parse(line, nullptr, false);
    if (record.is_object() && record.contains("done")) paths.insert(record.value("path", ""));
  }
  return paths;
}

// Posting 5102 is in two playlists: its files are queued twice under the same
// ids, once per playlist folder. Killed once the first copies are recorded in
// the state's journal, the restarted host still fetches the second copies.
TEST_F(HostJobTest, APostingInTwoPlaylistsKeepsBothCopiesThroughACrash) {
  const std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  auto file_of = [&](const MediaItem& m) { return root() + "/" + m.path + "/" + m.filename; };
  std::set<std::string> first_copies;
  std::size_t last_first_copy = 0;
  for (std::size_t i = 0; i < media.size(); ++i) {
    for (std::size_t j = i + 1; j < media.size(); ++j) {
      if (media[j].id != media[i].id) continue;
      first_copies.insert(file_of(media[i]));
      last_first_copy = i;
    }
  }
  ASSERT_EQ(first_copies.size(), 3u);
  // The job halts at the file after them, its answer stalled past the kill.
  ASSERT_LT(last_first_copy + 1, media.size());
  add_fault(media[last_first_copy + 1],
            test::fault(standin::Fault::Kind::stall, 1, 0, std::chrono::seconds(60)));

  ServiceSettings timed = settings;
  timed.read_timeout_ms = 120'000;
  timed.retry_delay_ms = 20;
  timed.keepalive_period_ms = 100;
  timed.state_journal_threshold_bytes = 0;  // every save after the first goes to the journal
  const fs::path journal = sandbox.path(".orvelle-downloader/state-" +
                                        std::to_string(sample::kPostingStudioId) + ".journal");
  {
    HostSession host(sandbox.home(), test::host_settings_file(timed));
    ASSERT_EQ(host.call("auth_login", {{"email", sample::kDemoEmail},
                                       {"password", sample::kDemoPassword}})["ok"]["success"],
              true);
    // One file at a time, so the job halts at the stalled one and the journal
    // still holds the first copies when the host is killed.
    ASSERT_EQ(host.call("set_concurrent_downloads", {{"count", 1}})["ok"], true);
    json started = host.call("start_download",
                             {{"studioId", sample::kPostingStudioId}, {"downloadPath", root()}});
    ASSERT_EQ(started["ok"]["count"], media.size()) << started.dump();
    ASSERT_TRUE(test::wait_for([&] {
      const std::set<std::string> done = journaled_done(journal);
      return std::ranges::includes(done, first_copies);
    }));
    host.kill();
  }

  HostSession again(sandbox.home(), test::host_settings_file(timed));
  ASSERT_EQ(again.call("auth_get_state")["ok"]["authenticated"], true);
  ASSERT_TRUE(again.call("switch_studio", {{"studioId", sample::kPostingStudioId}}).contains("ok"));
  ASSERT_EQ(again.call("resume_all")["ok"], true);
  json status = wait_until_done(again);
  EXPECT_EQ(status["completed"], media.size()) << status.dump();
  EXPECT_EQ(status["failed"], 0) << status.dump();
  for (const MediaItem& m : media) {
    SCOPED_TRACE(file_of(m));
    EXPECT_TRUE(test::read_text(file_of(m)) == served_bytes(m));
    EXPECT_FALSE(fs::exists(file_of(m) + ".part"));
  }
}

}  // namespace
}  // namespace orv
