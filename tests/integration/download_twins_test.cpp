// A media listed in two playlists is queued twice under one id, once per
// playlist folder. With both copies in transfer at once, what ends one of
// them (its file finished, a failure, a wait for a retry, a pause) must leave
// the other in transfer, in every save, and on its way to its own file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "download/download_area.h"
#include "download/queue_controls.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "support/loopback_http.h"
#include "support/state_snapshot.h"

namespace orv {
namespace {

using test::LoopbackHttpServer;
using test::wait_for;
namespace fs = std::filesystem;

const std::string kBody(3000, 't');

class DownloadTwinsTest : public test::DownloadTest {
 protected:
  DownloadTwinsTest() {
    ServiceSettings timed = *core.ctx.settings;
    timed.retry_delay_ms = 10 * 60 * 1000;  // a retried copy waits for the rest of the test
    timed.connect_to.clear();               // the loopback servers are reached as addressed
    core.ctx.settings = std::make_shared<const ServiceSettings>(timed);
  }

  // The copy of one media in `playlist`'s folder under `folder`, served by `server`.
  DownloadItem copy_in(const std::string& folder, const std::string& playlist,
                       const LoopbackHttpServer& server) const {
    DownloadItem item;
    item.id = "1-video-71021";
    item.catalog_id = "video-71021";
    item.batch_id = "1";
    item.url = server.url("/5102/video.mp4");
    item.filename = "Grace_Truth_720p.mp4";
    item.path = folder + "/" + playlist;
    item.size = kBody.size();
    return item;
  }

  // The final paths of the items a save would list as still to fetch.
  std::vector<std::string> saved_queue() {
    std::vector<std::string> paths;
    for (const DownloadItem& item : test::snapshot_download_state(area()).queue) {
      paths.push_back(final_path(item));
    }
    return paths;
  }
};

TEST_F(DownloadTwinsTest, EndingOneCopyLeavesTheOtherInTransfer) {
  core.state().download_area.with([](DownloadManagerState& area) { area.max_concurrent = 2; });
  struct Case {
    const char* name;
    std::string first_answer;
    std::uint32_t max_retries;
    // Holds once the first copy's attempt has ended as the case says.
    bool (*ended)(const DownloadManagerState& area, const std::string& first_path);
  };
  const Case cases[] = {
      {"its file finished", test::body_answer(kBody), 3,
       [](const DownloadManagerState& area, const std::string& first) {
         return area.completed_paths.contains(first);
       }},
      {"it failed for good", test::empty_answer("404 Not Found"), 1,
       [](const DownloadManagerState& area, const std::string&) {
         return area.failed.size() == 1;
       }},
      {"it waits for a retry", test::empty_answer("503 Service Unavailable"), 3,
       [](const DownloadManagerState& area, const std::string&) { return area.queue.size() == 1; }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer sunday(c.first_answer);
    LoopbackHttpServer youth(test::body_answer(kBody));
    youth.hold();
    // Both copies are in transfer before the first one's answer: a retry's
    // hold at the head of the queue would keep the second from starting.
    sunday.hold();
    const std::string folder = root() + "/" + std::to_string(++round);
    DownloadItem first = copy_in(folder, "Sunday_Services", sunday);
    first.max_retries = c.max_retries;
    const DownloadItem second = copy_in(folder, "Youth_Kids", youth);
    run({first, second});
    ASSERT_TRUE(wait_for([&] { return sunday.requests() == 1 && youth.requests() == 1; }));
    sunday.release();
    ASSERT_TRUE(wait_for([&] { return c.ended(area(), final_path(first)); }));

    EXPECT_EQ(area().active, std::vector<std::string>{second.id});
    const std::vector<std::string> saved = saved_queue();
    EXPECT_NE(std::ranges::find(saved, final_path(second)), saved.end());

    youth.release();
    ASSERT_TRUE(wait_for([&] { return area().completed_paths.contains(final_path(second)); }));
    EXPECT_TRUE(test::read_text(final_path(second)) == kBody);
    EXPECT_TRUE(wait_for([&] { return area().active.empty() && area().in_transfer.empty(); }));
    clear_in_memory_state(core.state());
  }
}

TEST_F(DownloadTwinsTest, APauseBringsBothCopiesBackToTheQueue) {
  core.state().download_area.with([](DownloadManagerState& area) { area.max_concurrent = 2; });
  LoopbackHttpServer sunday(test::body_answer(kBody));
  LoopbackHttpServer youth(test::body_answer(kBody));
  sunday.hold();
  youth.hold();
  const DownloadItem first = copy_in(root(), "Sunday_Services", sunday);
  const DownloadItem second = copy_in(root(), "Youth_Kids", youth);
  run({first, second});
  ASSERT_TRUE(wait_for([&] { return sunday.requests() == 1 && youth.requests() == 1; }));
  pause_all(core.state());
  sunday.release();
  youth.release();
  ASSERT_TRUE(wait_for([&] { return area().active.empty(); }));

  std::vector<std::string> queued;
  for (const DownloadItem& item : area().queue) {
    EXPECT_EQ(item.status, item_status::kPaused);
    queued.push_back(final_path(item));
  }
  std::ranges::sort(queued);
  EXPECT_EQ(queued, (std::vector<std::string>{final_path(first), final_path(second)}));

  resume_all(core.ctx);
  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(test::read_text(final_path(first)) == kBody);
  EXPECT_TRUE(test::read_text(final_path(second)) == kBody);
}

}  // namespace
}  // namespace orv
