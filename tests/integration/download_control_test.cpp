// Pause, cancel and clearing of the area while four transfers are mid-body,
// and the keep-alive. Dripping answers hold the transfers in their bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "download/download_area.h"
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
  static constexpr std::size_t kLanes = 4;

  void SetUp() override {
    // The largest files by URL, one copy of each (a media listed twice
    // shares its part file).
    std::vector<MediaItem> all = media_of(sample::kPostingStudioId);
    std::erase_if(all, [](const MediaItem& m) { return m.key.has_value(); });
    std::ranges::sort(all, [](const MediaItem& a, const MediaItem& b) { return a.size > b.size; });
    for (const MediaItem& m : all) {
      if (media.size() == kLanes) break;
      if (std::ranges::any_of(media, [&](const MediaItem& d) { return d.url == m.url; })) continue;
      media.push_back(m);
    }
    ASSERT_EQ(media.size(), kLanes);
    for (const MediaItem& m : media) {
      add_fault(m, test::fault(Fault::Kind::drip, 1, 8192, std::chrono::milliseconds(30)));
      items.push_back(item_for(m, root()));
    }
    run(items);
    // Every one mid-body: bytes have arrived, no file is complete.
    ASSERT_TRUE(wait_for([&] {
      return std::ranges::all_of(items, [&](const DownloadItem& item) {
        std::error_code missing;
        return fs::file_size(part_file(item), missing) > 0 && !missing;
      });
    }));
    ASSERT_EQ(area().active.size(), kLanes);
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

  static std::string part_file(const DownloadItem& item) { return final_path(item) + ".part"; }

  std::vector<MediaItem> media;
  std::vector<DownloadItem> items;
};

TEST_F(DownloadControlTest, PausePutsEveryItemBackAndResumeFinishesEachFile) {
  set_flags(true, false);
  ASSERT_TRUE(wait_for([&] { return transfer_ended(); }));
  std::vector<DownloadItem> paused;
  for (const DownloadItem& item : area().queue) paused.push_back(item);
  ASSERT_EQ(paused.size(), kLanes);
  for (const DownloadItem& back : paused) {
    SCOPED_TRACE(back.filename);
    auto item = std::ranges::find(items, back.id, &DownloadItem::id);
    ASSERT_NE(item, items.end());
    const MediaItem& served = media[static_cast<std::size_t>(item - items.begin())];
    EXPECT_EQ(back.status, "paused");
    EXPECT_GT(back.downloaded, 0u);
    EXPECT_LT(back.downloaded, served.size);
    EXPECT_EQ(fs::file_size(part_file(back)), back.downloaded);
  }
  EXPECT_TRUE(events_named("download-error").empty());

  set_flags(false, false);
  server.clear_requests();
  spawn_queue_processor(core.ctx);
  ASSERT_TRUE(wait_settled());
  const std::vector<standin::RequestRecord> resumed = server.requests();
  for (std::size_t i = 0; i < kLanes; ++i) {
    SCOPED_TRACE(items[i].filename);
    EXPECT_TRUE(test::read_text(final_path(items[i])) == served_bytes(media[i]));
    auto back = std::ranges::find(paused, items[i].id, &DownloadItem::id);
    ASSERT_NE(back, paused.end());
    const std::string path = path_of(media[i]);
    auto asked = std::ranges::find_if(
        resumed, [&](const standin::RequestRecord& r) { return r.path == path; });
    ASSERT_NE(asked, resumed.end());
    EXPECT_EQ(asked->header("Range"), "bytes=" + std::to_string(back->downloaded) + "-");
  }
  EXPECT_EQ(events_named("download-complete").size(), kLanes);
}

TEST_F(DownloadControlTest, CancelDropsEveryItemAndKeepsTheirPartFiles) {
  set_flags(false, true);
  ASSERT_TRUE(wait_for([&] { return transfer_ended(); }));
  core.ctx.runtime->wait_idle();
  DownloadManagerState cancelled = area();
  EXPECT_TRUE(cancelled.queue.empty());
  EXPECT_TRUE(cancelled.failed.empty());
  EXPECT_TRUE(cancelled.completed_paths.empty());
  for (const DownloadItem& item : items) {
    EXPECT_GT(fs::file_size(part_file(item)), 0u) << item.filename;
    EXPECT_FALSE(fs::exists(final_path(item))) << item.filename;
  }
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
  // A progress event each transfer decided just before the clear may still
  // arrive; nothing else.
  EXPECT_LE(core.shell().events().size(), events_before + kLanes);
  EXPECT_TRUE(events_named("download-complete").empty());
  EXPECT_TRUE(events_named("download-error").empty());
  for (std::size_t i = 0; i < kLanes; ++i) {
    EXPECT_LT(fs::file_size(part_file(items[i])), media[i].size) << items[i].filename;
    EXPECT_FALSE(fs::exists(final_path(items[i]))) << items[i].filename;
  }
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
  EXPECT_EQ(first->queue.size(), kLanes);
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
