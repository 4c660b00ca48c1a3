#include "download/state_save_burst.h"

#include <gtest/gtest.h>

#include <string>

#include "download/download_area.h"
#include "download/state_file.h"
#include "download/state_journal.h"
#include "json/json_reader.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class StateSaveBurst : public test::SandboxTest {
 protected:
  StateSaveBurst() {
    core.state().download_area.with([](DownloadManagerState& area) {
      area.studio_id = 7;
      // Large enough that one write takes a while and requests pile up behind it.
      for (int i = 0; i < 20000; ++i) {
        DownloadItem item;
        item.id = "item-" + std::to_string(i);
        item.filename = item.id + ".mp4";
        item.path = "/downloads/some/folder";
        area.queue.push_back(std::move(item));
      }
    });
  }

  std::uint64_t generation() {
    return core.state().download_area.with(
        [](DownloadManagerState& area) { return area.generation; });
  }
  Result<DownloadState> saved() {
    return parse_json<DownloadState>(test::read_text(state_file_path(paths, 7)));
  }

  test::TestCore core{paths};
};

TEST_F(StateSaveBurst, RequestsDuringAWriteFoldIntoFewWritesOfTheNewestState) {
  const StateSaveStats before = state_save_stats();
  const std::uint64_t current = generation();
  for (int i = 0; i < 100; ++i) {
    // What a finished transfer does, its journal record included.
    core.state().download_area.with([&](DownloadManagerState& area) {
      const std::string path = "/downloads/done-" + std::to_string(i);
      area.completed_paths.insert(path);
      DownloadItem done;
      done.id = "done-" + std::to_string(i);
      journal_completed(area, done, path, 1);
    });
    EXPECT_TRUE(request_state_save(core.ctx, current));
  }
  core.ctx.runtime->wait_idle();

  const StateSaveStats after = state_save_stats();
  EXPECT_EQ(after.requests - before.requests, 100u);
  EXPECT_GE(after.writes - before.writes, 1u);
  EXPECT_LE(after.writes - before.writes, 25u);
  ASSERT_TRUE(saved().ok());
  // The last request's state reached the disk: the state file, with the
  // journal that follows it (this queue is above the journal's threshold).
  auto reloaded = make_app_state();
  reloaded->download_area.with([](DownloadManagerState& area) { area.studio_id = 7; });
  load_state(*reloaded, paths, core.log());
  reloaded->download_area.with([](const DownloadManagerState& area) {
    EXPECT_EQ(area.completed_paths.size(), 100u);
    EXPECT_EQ(area.queue.size(), 20000u);
  });
}

TEST_F(StateSaveBurst, AStaleGenerationNeverWrites) {
  const std::uint64_t old = generation();
  clear_in_memory_state(core.state());
  EXPECT_FALSE(request_state_save(core.ctx, old));
  core.ctx.runtime->wait_idle();
  EXPECT_FALSE(fs::exists(state_file_path(paths, 7)));

  // A request of the current generation still writes.
  EXPECT_TRUE(request_state_save(core.ctx, generation()));
  core.ctx.runtime->wait_idle();
  EXPECT_TRUE(fs::exists(state_file_path(paths, 7)));
}

TEST(StateSaveSpacing, FollowUpsWaitTenTimesTheWriteWithinBounds) {
  using std::chrono::milliseconds;
  EXPECT_EQ(follow_up_spacing(std::chrono::nanoseconds(0)), milliseconds(1));
  EXPECT_EQ(follow_up_spacing(milliseconds(20)), milliseconds(200));
  // A finished file reaches the state on disk within about a second.
  EXPECT_EQ(follow_up_spacing(std::chrono::seconds(2)), milliseconds(1000));
  EXPECT_EQ(journal_follow_up_spacing(std::chrono::microseconds(500)), milliseconds(250));
  EXPECT_EQ(journal_follow_up_spacing(std::chrono::seconds(2)), milliseconds(1000));
}

}  // namespace
}  // namespace orv
