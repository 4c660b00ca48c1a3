#include "download/state_save_burst.h"

#include <gtest/gtest.h>

#include <string>

#include "download/state_file.h"
#include "state/json_reader.h"
#include "support/fake_shell.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class StateSaveBurst : public test::SandboxTest {
 protected:
  StateSaveBurst() {
    core.state().downloads.with([](DownloadManagerState& area) {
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
    return core.state().downloads.with([](DownloadManagerState& area) { return area.generation; });
  }
  Result<DownloadState> saved() {
    return parse_json<DownloadState>(test::read_text(state_file_path(7)));
  }

  test::TestCore core;
};

TEST_F(StateSaveBurst, RequestsDuringAWriteFoldIntoFewWritesOfTheNewestState) {
  const StateSaveStats before = state_save_stats();
  const std::uint64_t current = generation();
  for (int i = 0; i < 100; ++i) {
    core.state().downloads.with([&](DownloadManagerState& area) {
      area.completed_paths.insert("/downloads/done-" + std::to_string(i));
    });
    EXPECT_TRUE(request_state_save(core.ctx, current));
  }
  core.ctx.runtime->wait_idle();

  const StateSaveStats after = state_save_stats();
  EXPECT_EQ(after.requests - before.requests, 100u);
  EXPECT_GE(after.writes - before.writes, 1u);
  EXPECT_LE(after.writes - before.writes, 25u);
  Result<DownloadState> file = saved();
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->completed_paths.size(), 100u);  // the last request's state reached the disk
}

TEST_F(StateSaveBurst, AStaleGenerationNeverWrites) {
  const std::uint64_t old = generation();
  clear_in_memory_state(core.state());
  EXPECT_FALSE(request_state_save(core.ctx, old));
  core.ctx.runtime->wait_idle();
  EXPECT_FALSE(fs::exists(state_file_path(7)));

  // A request of the current generation still writes.
  EXPECT_TRUE(request_state_save(core.ctx, generation()));
  core.ctx.runtime->wait_idle();
  EXPECT_TRUE(fs::exists(state_file_path(7)));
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
