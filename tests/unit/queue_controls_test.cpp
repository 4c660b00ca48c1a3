/*
 * Exercises the commands that pause, resume, cancel and reset the download queue and set its
 * limits. SetUp fills the shared download area, a test runs one command, and the result is read
 * back through area() or get_queue_status. Some commands launch processors that could start
 * transfers and change the lists, so tests hold them back with the paused flag, an empty queue or
 * zero slots.
 */
#include "download/queue_controls.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "download/queue_status.h"
#include "download/state_file.h"
#include "support/fake_shell.h"
#include "support/queue_items.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::queue_item;

// An area with work in every list; `paused` keeps processors from starting
// transfers, so only the commands under test change it.
class QueueControls : public test::SandboxTest {
 protected:
  // The counts matter later: two completed paths and one failed item decide the percentage after a
  // cancel. Queue item q2 is already failed, to show which commands overwrite a status.
  void SetUp() override {
    core.state().download_area.with([this](DownloadManagerState& area) {
      area.studio_id = 7;
      area.download_path = sandbox_path;
      area.queue = {queue_item("q1", item_status::kPaused), queue_item("q2", item_status::kFailed)};
      area.active = {"a1"};
      area.failed = {queue_item("f1", item_status::kFailed)};
      area.completed_paths = {"/d/x", "/d/y"};
      area.completed_bytes = 200;
      area.bytes_downloaded = 250;
      area.total_bytes = 1000;
      area.paused = true;
    });
  }
  // The lambda returns by value, so tests inspect a copy that later changes to the area do not
  // touch.
  DownloadManagerState area() {
    return core.state().download_area.with([](const DownloadManagerState& area) { return area; });
  }
  std::string sandbox_path = sandbox.path("Media").string();
  test::TestCore core{paths};
};

TEST_F(QueueControls, PauseMarksEveryQueuedItemPaused) {
  // SetUp leaves the flag set, so without this the check on paused would pass even if pause_all
  // did nothing.
  core.state().download_area.with([](DownloadManagerState& area) { area.paused = false; });
  pause_all(core.state());
  DownloadManagerState a = area();
  EXPECT_TRUE(a.paused);
  for (const DownloadItem& it : a.queue) EXPECT_EQ(it.status, item_status::kPaused);
  EXPECT_EQ(a.active.size(), 1u);  // running transfers notice the flag themselves
}

TEST_F(QueueControls, ResumeTurnsOnlyPausedItemsBackToQueued) {
  // An empty queue keeps the processor this launches from starting anything.
  core.state().download_area.with([](DownloadManagerState& area) {
    area.cancelled = true;
    // Puts a paused item in the failed list, to show that resume does not change statuses there.
    area.failed.push_back(area.queue.front());
    area.queue.clear();
  });
  resume_all(core.ctx);
  DownloadManagerState a = area();
  EXPECT_FALSE(a.paused);
  EXPECT_FALSE(a.cancelled);
  EXPECT_EQ(a.failed.back().status, item_status::kPaused);  // only the queue is touched
}

TEST_F(QueueControls, ResumeKeepsStatusesOtherThanPaused) {
  // With no slots, the processor that resume launches cannot take the requeued item before the
  // checks read it.
  core.state().download_area.with([](DownloadManagerState& area) { area.max_concurrent = 0; });
  resume_all(core.ctx);
  DownloadManagerState a = area();
  ASSERT_EQ(a.queue.size(), 2u);
  EXPECT_EQ(a.queue[0].status, item_status::kQueued);
  EXPECT_EQ(a.queue[1].status, item_status::kFailed);
}

TEST_F(QueueControls, CancelEmptiesQueueAndActiveButKeepsTheRest) {
  cancel_all(core.ctx);
  QueueStatus s = get_queue_status(core.state());
  EXPECT_EQ(s.queued, 0u);
  EXPECT_EQ(s.active, 0u);
  EXPECT_EQ(s.failed, 1u);
  EXPECT_EQ(s.completed, 2u);
  EXPECT_EQ(s.total_bytes, 1000u);
  EXPECT_FALSE(s.paused);
  // Two completed out of the three items left, the third being failed, make 66.67 percent. By
  // bytes, 250 of 1000 would give 25.
  EXPECT_NEAR(s.percentage, 66.666, 0.01);
  EXPECT_TRUE(area().cancelled);
}

// What a cancel keeps of a large queue (for clearing its partial files
// later) costs no more than the queue did: a cancelled queue of a million
// items must not grow the core by a heap string a path.
TEST_F(QueueControls, CancellingALargeQueueGrowsNoMemory) {
  constexpr int kItems = 100'000;
  core.state().download_area.with([&](DownloadManagerState& area) {
    area.queue.clear();
    for (int n = 0; n < kItems; ++n) {
      area.queue.push_back(
          queue_item("1700000000000-video-" + std::to_string(n), item_status::kQueued,
                     sandbox_path + "/harborlight/Sunday_Services/" + std::to_string(n)));
    }
  });
  // Work still running on the runtime could allocate or free memory between the two readings.
  core.ctx.runtime->wait_idle();
  // uordblks is the number of heap bytes in use according to glibc's allocator.
  const std::size_t before = mallinfo2().uordblks;
  cancel_all(core.ctx);
  // Waits for whatever the cancel handed to the runtime, so its memory use is counted too.
  core.ctx.runtime->wait_idle();
  const std::size_t after = mallinfo2().uordblks;
  // One million bytes over 100,000 items allows about 10 bytes each, far less than a separate heap
  // copy of each path would take.
  EXPECT_LT(after, before + 1'000'000) << "grew by " << after - before << " bytes";
  EXPECT_EQ(get_queue_status(core.state()).queued, 0u);
}

TEST_F(QueueControls, ResetClearsTheAreaDeletesTheFileAndKeepsFilesAndSettings) {
  // A value other than zero, so that keeping the setting can be told apart from clearing it.
  core.state().download_area.with([](DownloadManagerState& area) { area.bandwidth_limit = 8; });
  save_state(core.state(), paths, core.log());
  // Without this check, the later one that the file is gone could pass because it was never
  // written.
  ASSERT_TRUE(fs::exists(state_file_path(paths, 7)));
  sandbox.write_file("Media/studio/kept.mp3", "x");

  reset_state(core.state(), paths);
  DownloadManagerState a = area();
  EXPECT_TRUE(a.queue.empty() && a.active.empty() && a.failed.empty());
  EXPECT_TRUE(a.completed_paths.empty());
  EXPECT_EQ(a.total_bytes + a.completed_bytes + a.bytes_downloaded, 0u);
  EXPECT_FALSE(a.paused);
  EXPECT_EQ(a.studio_id, 7u);
  EXPECT_EQ(a.download_path, sandbox_path);
  EXPECT_EQ(a.bandwidth_limit, 8u);
  EXPECT_FALSE(fs::exists(state_file_path(paths, 7)));
  EXPECT_TRUE(sandbox.exists("Media/studio/kept.mp3"));
  reset_state(core.state(), paths);  // no file any more: still fine
}

TEST_F(QueueControls, ConcurrencyIsClampedToOneToEight) {
  // Nothing runs: the processors these launch start nothing.
  core.state().download_area.with([](DownloadManagerState& area) { area.paused = true; });
  // Zero is raised to one, so the queue cannot be stalled this way, and the largest 64-bit count
  // comes down to eight instead of being cut short by a narrower type.
  const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {5, 5},
                                                         {8, 8}, {9, 8}, {~0ull, 8}};
  for (auto [count, applied] : cases) {
    set_concurrent_downloads(core.ctx, count);
    EXPECT_EQ(get_queue_status(core.state()).max_concurrent, applied) << count;
  }
}

TEST_F(QueueControls, BandwidthIsKeptUnchanged) {
  set_bandwidth_limit(core.ctx, 5000);
  EXPECT_EQ(get_queue_status(core.state()).bandwidth_limit, 5000u);
  // Zero is stored as given too, not raised to a minimum as the concurrency is.
  set_bandwidth_limit(core.ctx, 0);
  EXPECT_EQ(get_queue_status(core.state()).bandwidth_limit, 0u);
}

}  // namespace
}  // namespace orv
