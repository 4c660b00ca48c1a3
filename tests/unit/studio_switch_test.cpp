/*
 * Checks what switching studios does to the download area and to the state files. switch_studio
 * writes the area of the studio being left, then loads the file of the one asked for, or starts
 * with an empty queue if there is none. fill_area sets up a current studio with a real completed
 * file on disk, and file_of reads back what a switch wrote. Most tests switch away and back, so
 * the first switch creates the file the second one loads.
 */
#include "download/studio_switch.h"

#include <gtest/gtest.h>

#include "download/state_file.h"
#include "json/json_reader.h"
#include "support/queue_items.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::queue_item;

class StudioSwitch : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  // Studio `id` current with two queued items, one completed file on disk.
  void fill_area(std::uint64_t id, const std::string& folder) {
    // The completed file has to exist on disk, because loading drops completed paths whose file is
    // missing and the counts after a return would be off.
    sandbox.write_file(folder + "/done.mp3", "done");
    state.download_area.with([&](DownloadManagerState& area) {
      area.studio_id = id;
      area.download_path = folder;
      // One item starts paused, so that a return to the studio can show it coming back as queued.
      area.queue = {queue_item("a", item_status::kPaused), queue_item("b")};
      area.completed_paths = {sandbox.path(folder + "/done.mp3").string()};
      area.completed_bytes = 4;
      area.total_bytes = 100;
    });
  }
  Result<DownloadState> file_of(std::uint64_t id) {
    return parse_json<DownloadState>(test::read_text(state_file_path(paths, id)));
  }
  AppState state;
};

TEST_F(StudioSwitch, ToTheCurrentStudioChangesNothing) {
  fill_area(1, "A");
  state.download_area.with([](DownloadManagerState& area) {
    area.paused = true;
    area.active = {"x"};
  });
  QueueStatus s = switch_studio(state, paths, log, 1);
  EXPECT_EQ(s.queued, 2u);
  EXPECT_EQ(s.active, 1u);
  EXPECT_TRUE(s.paused);
  // Switching to the studio already current must not even save, and fill_area writes no state file
  // itself, so none may exist.
  EXPECT_FALSE(fs::exists(state_file_path(paths, 1)));
}

TEST_F(StudioSwitch, ToAStudioWithoutAFileAnswersZerosAndKeepsFolderAndSettings) {
  fill_area(1, "A");
  state.download_area.with([](DownloadManagerState& area) {
    // Paused belongs to the studio being left and is cleared by the switch, while the concurrency
    // and bandwidth settings carry over to the next studio.
    area.paused = true;
    area.max_concurrent = 6;
    area.bandwidth_limit = 40;
  });
  QueueStatus s = switch_studio(state, paths, log, 2);
  EXPECT_EQ(s.total, 0u);
  // With a total of 0 the percentage must be a plain 0.0, not the result of dividing by zero.
  EXPECT_EQ(s.percentage, 0.0);
  EXPECT_EQ(s.studio_id, 2u);
  EXPECT_EQ(s.download_path, "A");
  EXPECT_FALSE(s.paused);
  EXPECT_EQ(s.max_concurrent, 6u);
  EXPECT_EQ(s.bandwidth_limit, 40u);
  ASSERT_TRUE(file_of(1));  // the studio left was written even though unchanged
}

TEST_F(StudioSwitch, AndBackRestoresTheQueueAllQueued) {
  fill_area(1, "A");
  switch_studio(state, paths, log, 2);
  // Changes the folder while studio 2 is current. The "A" expected after going back must therefore
  // come from studio 1's file and not from what was left in memory.
  state.download_area.with([](DownloadManagerState& area) { area.download_path = "B"; });
  QueueStatus s = switch_studio(state, paths, log, 1);
  EXPECT_EQ(s.queued, 2u);
  EXPECT_EQ(s.completed, 1u);
  EXPECT_EQ(s.download_path, "A");
  state.download_area.with([](const DownloadManagerState& area) {
    for (const DownloadItem& it : area.queue) EXPECT_EQ(it.status, item_status::kQueued);
  });
}

TEST_F(StudioSwitch, DropsCompletedFilesThatWentAwayAndRewritesTheFile) {
  fill_area(1, "A");
  switch_studio(state, paths, log, 2);
  // Removed while studio 2 is current, so studio 1's file still lists the path and the loss is
  // noticed on the way back.
  fs::remove(sandbox.path("A/done.mp3"));
  QueueStatus s = switch_studio(state, paths, log, 1);
  EXPECT_EQ(s.completed, 0u);
  Result<DownloadState> rewritten = file_of(1);
  ASSERT_TRUE(rewritten);
  // Read from disk, not from the area: the shortened list has to be written back during the switch
  // itself.
  EXPECT_TRUE(rewritten->completed_paths.empty());
}

TEST_F(StudioSwitch, AFileWithANullFolderClearsTheFolder) {
  fill_area(1, "A");
  switch_studio(state, paths, log, 2);
  state.download_area.with([](DownloadManagerState& area) { area.download_path.reset(); });
  // Leaving studio 2 writes its file with no folder. The switch back then loads that null, which
  // must be taken as a value and not as a reason to keep an earlier folder.
  switch_studio(state, paths, log, 3);
  EXPECT_FALSE(switch_studio(state, paths, log, 2).download_path.has_value());
}

TEST_F(StudioSwitch, TheFirstSwitchAfterStartSavesTheStudioTheStartFileNamed) {
  fill_area(1, "A");
  QueueStatus s = switch_studio(state, paths, log, 1);  // the start-up file named studio 1
  EXPECT_EQ(s.queued, 2u);
  s = switch_studio(state, paths, log, 9);
  EXPECT_EQ(s.queued, 0u);
  ASSERT_TRUE(file_of(1));
  // The first call changed nothing, so studio 1's queue was still in memory when the switch to 9
  // saved it, with both items.
  EXPECT_EQ(file_of(1)->queue.size(), 2u);
}

}  // namespace
}  // namespace orv
