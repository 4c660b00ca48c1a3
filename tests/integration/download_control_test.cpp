// Pause, cancel and clearing of the area while a transfer is mid-body, and
// the keep-alive. A dripping answer holds the transfer in its body.
#include <gtest/gtest.h>

#include <filesystem>

#include "download/keepalive.h"
#include "download/queue_processor.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "json/json_reader.h"
#include "model/download_state.h"

namespace orv {
namespace {

using standin::Fault;
using test::wait_for;
namespace fs = std::filesystem;
namespace sample = standin::sample;

class DownloadControlTest : public test::DownloadTest {
 protected:
  void SetUp() override {
    media = largest(sample::kPostingStudioId);
    add_fault(media, test::fault(Fault::Kind::drip, 1, 8192, std::chrono::milliseconds(30)));
    item = item_for(media, root());
    run({item});
    // Mid-body: bytes have arrived, the file is not complete.
    ASSERT_TRUE(wait_for([&] {
      return core.state().download_area.with(
          [](const DownloadManagerState& area) { return area.bytes_downloaded > 0; });
    }));
  }

  void set_flags(bool paused, bool cancelled) {
    core.state().download_area.with([&](DownloadManagerState& area) {
      area.paused = paused;
      area.cancelled = cancelled;
    });
  }

  bool transfer_ended() {
    return core.state().download_area.with(
        [](const DownloadManagerState& area) { return area.active.empty(); });
  }

  std::string part_file() const { return final_path(item) + ".part"; }

  MediaItem media;
  DownloadItem item;
};

TEST_F(DownloadControlTest, PausePutsTheItemBackAndResumeFinishesTheFile) {
  set_flags(true, false);
  ASSERT_TRUE(wait_for([&] { return transfer_ended(); }));
  DownloadManagerState paused = area();
  ASSERT_EQ(paused.queue.size(), 1u);
  const DownloadItem& back = paused.queue.front();
  EXPECT_EQ(back.id, item.id);
  EXPECT_EQ(back.status, "paused");
  EXPECT_GT(back.downloaded, 0u);
  EXPECT_LT(back.downloaded, media.size);
  EXPECT_EQ(fs::file_size(part_file()), back.downloaded);
  EXPECT_TRUE(events_named("download-error").empty());

  set_flags(false, false);
  spawn_queue_processor(core.ctx);
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(test::read_text(final_path(item)), served_bytes(media));
  const auto last = server.requests().back();
  EXPECT_EQ(last.header("Range"), "bytes=" + std::to_string(back.downloaded) + "-");
  EXPECT_EQ(events_named("download-complete").size(), 1u);
}

TEST_F(DownloadControlTest, CancelDropsTheItemAndKeepsItsPartFile) {
  set_flags(false, true);
  ASSERT_TRUE(wait_for([&] { return transfer_ended(); }));
  core.ctx.runtime->wait_idle();
  DownloadManagerState cancelled = area();
  EXPECT_TRUE(cancelled.queue.empty());
  EXPECT_TRUE(cancelled.failed.empty());
  EXPECT_TRUE(cancelled.completed_paths.empty());
  EXPECT_GT(fs::file_size(part_file()), 0u);
  EXPECT_FALSE(fs::exists(final_path(item)));
  EXPECT_TRUE(events_named("download-error").empty());
  EXPECT_TRUE(events_named("download-complete").empty());
}

// After the area is cleared, the old transfer adds nothing to the new area:
// no bytes, no completed path, no failure, no event, no state file.
TEST_F(DownloadControlTest, ClearingTheAreaStopsTheTransferWithoutATrace) {
  const std::size_t events_before = core.shell().events().size();
  clear_in_memory_state(core.state());
  core.ctx.runtime->wait_idle();  // the transfer has ended
  DownloadManagerState cleared = area();
  EXPECT_EQ(cleared.bytes_downloaded, 0u);
  EXPECT_EQ(cleared.total_bytes, 0u);
  EXPECT_TRUE(cleared.queue.empty());
  EXPECT_TRUE(cleared.active.empty());
  EXPECT_TRUE(cleared.failed.empty());
  EXPECT_TRUE(cleared.completed_paths.empty());
  // A progress event decided just before the clear may still arrive; nothing else.
  EXPECT_LE(core.shell().events().size(), events_before + 1);
  EXPECT_TRUE(events_named("download-complete").empty());
  EXPECT_TRUE(events_named("download-error").empty());
  EXPECT_LT(fs::file_size(part_file()), media.size);
  EXPECT_FALSE(fs::exists(final_path(item)));
  EXPECT_FALSE(fs::exists(state_file_path(paths, std::nullopt)));
}

// While work remains the keep-alive saves every period what changed (a save
// of unchanged content is skipped); once nothing is queued or in transfer it
// ends.
TEST_F(DownloadControlTest, KeepAliveSavesWhileWorkRemains) {
  set_flags(true, false);  // paused with the item queued: still work
  ASSERT_TRUE(wait_for([&] { return transfer_ended(); }));
  spawn_nas_keepalive(core.ctx);
  const fs::path file = state_file_path(paths, std::nullopt);
  ASSERT_TRUE(wait_for([&] { return fs::exists(file); }));
  auto first = parse_json<DownloadState>(test::read_text(file));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->queue.size(), 1u);
  core.state().download_area.with([](DownloadManagerState& area) { area.total_bytes += 7; });
  ASSERT_TRUE(wait_for([&] {
    auto later = parse_json<DownloadState>(test::read_text(file));
    return later.ok() && later->total_bytes == first->total_bytes + 7 &&
           later->timestamp >= first->timestamp;
  }));

  clear_in_memory_state(core.state());
  core.ctx.runtime->wait_idle();  // returns only once the keep-alive has ended
  fs::remove(file);
  core.ctx.runtime->wait_idle();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace orv
