// The queue controls while transfers run against the stand-in: clearing and
// switching mid-transfer, and random sequences of controls under which the
// area's invariants must hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>

#include "download/clear_files.h"
#include "download/failure.h"
#include "download/queue_controls.h"
#include "download/state_file.h"
#include "download/studio_switch.h"
#include "integration/download_fixture.h"
#include "json/json_reader.h"

namespace orv {
namespace {

using standin::Fault;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

Fault drip_fault(int times) {
  return test::fault(Fault::Kind::drip, times, 8192, std::chrono::milliseconds(20));
}

class QueueControlsTest : public test::DownloadTest {
 protected:
  // One slow transfer of the posting studio, caught mid-body.
  void start_slow_transfer() {
    core.state().download_area.with([&](DownloadManagerState& area) {
      area.studio_id = sample::kPostingStudioId;
      area.download_path = root();
    });
    media = largest(sample::kPostingStudioId);
    add_fault(media, drip_fault(1));
    item = item_for(media, root());
    run({item});
    ASSERT_TRUE(wait_for([&] { return area().bytes_downloaded > 0; }));
  }
  // Waits for every task with a deadline: a deadlock fails the test.
  bool wait_idle_within(std::chrono::seconds deadline) {
    auto idle = std::async(std::launch::async, [&] { core.ctx.runtime->wait_idle(); });
    return idle.wait_for(deadline) == std::future_status::ready;
  }
  // The first folder below the download root.
  std::string studio_folder() const {
    return root() + "/" + fs::path(item.path).lexically_relative(root()).begin()->string();
  }

  MediaItem media;
  DownloadItem item;
};

TEST_F(QueueControlsTest, ClearFilesMidTransferLeavesNoFolderBehind) {
  start_slow_transfer();
  // clear_files finds the studio folder from a completed file inside it.
  const std::string done = studio_folder() + "/done.mp3";
  std::ofstream(done) << "done";
  core.state().download_area.with(
      [&](DownloadManagerState& area) { area.completed_paths.insert(done); });
  save_state(core.state(), paths, core.log());
  cancel_all(core.ctx);  // what the page sends first; the transfer may not see it
  clear_files(core.state(), paths);
  ASSERT_TRUE(wait_idle_within(std::chrono::seconds(30)));
  EXPECT_FALSE(fs::exists(studio_folder()));
  EXPECT_FALSE(fs::exists(state_file_path(paths, sample::kPostingStudioId)));
  DownloadManagerState cleared = area();
  EXPECT_TRUE(cleared.active.empty());
  EXPECT_EQ(cleared.bytes_downloaded, 0u);
  EXPECT_TRUE(events_named("download-complete").empty());
}

TEST_F(QueueControlsTest, AStudioLeftMidTransferAddsNothingToTheNewOne) {
  start_slow_transfer();
  QueueStatus b = switch_studio(core.state(), paths, core.log(), sample::kFilesStudioId);
  EXPECT_EQ(b.active, 0u);
  ASSERT_TRUE(wait_idle_within(std::chrono::seconds(30)));
  DownloadManagerState now = area();
  EXPECT_EQ(now.studio_id, sample::kFilesStudioId);
  EXPECT_TRUE(now.active.empty() && now.queue.empty() && now.failed.empty());
  EXPECT_EQ(now.bytes_downloaded + now.total_bytes, 0u);
  EXPECT_FALSE(fs::exists(final_path(item)));
  EXPECT_FALSE(fs::exists(state_file_path(paths, sample::kFilesStudioId)));
}

// The area's invariants after every step: an id in at most one list, no
// counter going down within one generation.
class InvariantChecker {
 public:
  void check(const DownloadManagerState& area) {
    std::set<std::string> seen;
    for (const DownloadItem& it : area.queue) EXPECT_TRUE(seen.insert(it.id).second) << it.id;
    for (const std::string& id : area.active) EXPECT_TRUE(seen.insert(id).second) << id;
    for (const DownloadItem& it : area.failed) EXPECT_TRUE(seen.insert(it.id).second) << it.id;
    const Counters now{area.bytes_downloaded, area.completed_bytes, area.total_bytes,
                       area.completed_paths.size()};
    if (last_ && generation_ == area.generation) {
      EXPECT_GE(now.downloaded, last_->downloaded);
      EXPECT_GE(now.completed_bytes, last_->completed_bytes);
      EXPECT_GE(now.total, last_->total);
      EXPECT_GE(now.completed, last_->completed);
    }
    last_ = now;
    generation_ = area.generation;
  }

 private:
  struct Counters {
    std::uint64_t downloaded, completed_bytes, total;
    std::size_t completed;
  };
  std::optional<Counters> last_;
  std::uint64_t generation_ = 0;
};

TEST_F(QueueControlsTest, RandomControlsKeepTheAreaConsistent) {
  // A posting listed in two playlists gives two items of one id; the
  // invariants speak of distinct items.
  std::vector<DownloadItem> posting;
  std::set<std::string> ids;
  for (const MediaItem& m : media_of(sample::kPostingStudioId)) {
    if (!ids.insert(m.id).second) continue;
    posting.push_back(item_for(m, root()));
    add_fault(m, drip_fault(1000));
  }
  auto requeue = [&] {
    core.state().download_area.with(
        [&](DownloadManagerState& area) { area.download_path = root(); });
    if (area().queue.empty() && area().active.empty()) run(posting);
  };
  switch_studio(core.state(), paths, core.log(), sample::kPostingStudioId);
  requeue();

  std::mt19937 random(20261215);
  InvariantChecker invariants;
  std::uint64_t studio = sample::kPostingStudioId;
  for (int step = 0; step < 300; ++step) {
    switch (random() % 9) {
      case 0:
        pause_all(core.state());
        break;
      case 1:
        resume_all(core.ctx);
        break;
      case 2:
        cancel_all(core.ctx);
        break;
      case 3:
        reset_state(core.state(), paths);
        requeue();
        break;
      case 4:
        studio =
            studio == sample::kPostingStudioId ? sample::kFilesStudioId : sample::kPostingStudioId;
        switch_studio(core.state(), paths, core.log(), studio);
        if (studio == sample::kPostingStudioId) requeue();
        break;
      case 5:
        retry_failed(core.ctx);
        break;
      case 6:
        set_concurrent_downloads(core.ctx, 3);
        break;
      default:
        (void)get_queue_status(core.state());
        break;
    }
    invariants.check(area());
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
  }

  // Paused, every transfer leaves the active list: an id left there would
  // have no transfer behind it.
  pause_all(core.state());
  EXPECT_TRUE(wait_for([&] { return area().active.empty(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(wait_idle_within(std::chrono::seconds(30)));
  invariants.check(area());
}

}  // namespace
}  // namespace orv
