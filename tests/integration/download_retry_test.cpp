// The wait before a further attempt of a failed transfer: retries × the retry
// delay, the item at the front of the queue as "retrying" meanwhile, and a
// pause or a cancel in force when the wait ends keeps the next attempt from
// starting. Gaps are lower bounds (a sleep never ends early), so they hold on
// any machine; the server below notes when each attempt arrived and when its
// refusal went out.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "download/queue_controls.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "state/runtime.h"
#include "support/loopback_http.h"

namespace orv {
namespace {

using std::chrono::milliseconds;
using test::wait_for;

constexpr milliseconds kDelay{300};
constexpr const char* kRefusal = "503 Service Unavailable";

class DownloadRetryTest : public test::DownloadTest {
 protected:
  DownloadRetryTest() {
    ServiceSettings timed = *core.ctx.settings;
    timed.retry_delay_ms = kDelay.count();
    timed.connect_to.clear();  // the refusing server is reached as addressed
    core.ctx.settings = std::make_shared<const ServiceSettings>(timed);
    core.ctx.runtime = &one_worker;
  }

  // A queue processor that started an attempt takes the item again if the
  // attempt fails before the processor's last check (an item put back is
  // taken by any processor that runs). This returns once every task given to
  // the one worker has ended, that processor among them, so a refusal let go
  // afterwards leaves the next attempt to the wait's own processor.
  void let_processors_end() {
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> done = reached->get_future();
    one_worker.spawn([reached] { reached->set_value(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }

  DownloadItem item() const {
    DownloadItem it;
    it.id = "1-v-1";
    it.catalog_id = "v-1";
    it.batch_id = "1";
    it.url = refusing.url("/clip.mp4");
    it.filename = "clip.mp4";
    it.path = root() + "/studio";
    it.size = 1000;
    return it;
  }

  // Gives the control while the first attempt waits for its answer, so it is
  // in force over the whole wait its failure starts; returns once the wait
  // has ended and the processor it starts has run.
  void fail_first_attempt_under(void (*control)(AppState&)) {
    refusing.hold();
    run({item()});
    ASSERT_TRUE(wait_for([&] { return refusing.requests() == 1; }));
    control(core.state());
    refusing.release();
    core.ctx.runtime->wait_idle();
  }

  // Tasks run one at a time, in the order given.
  Runtime one_worker{1};
  test::LoopbackHttpServer refusing{test::empty_answer(kRefusal)};
};

TEST_F(DownloadRetryTest, EachWaitIsTheRetriesTimesTheDelay) {
  refusing.hold();
  run({item()});
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(wait_for([&] { return refusing.requests() == attempt; })) << attempt;
    let_processors_end();
    refusing.answer_one();
  }
  ASSERT_TRUE(wait_settled());

  // Each attempt arrived after the refusal of the one before had gone out.
  const auto refused = refusing.answers();
  const auto arrived = refusing.arrivals();
  ASSERT_EQ(arrived.size(), 3u);
  EXPECT_GE(arrived[1] - refused[0], 1 * kDelay);
  EXPECT_GE(arrived[2] - refused[1], 2 * kDelay);

  DownloadManagerState done = area();
  ASSERT_EQ(done.failed.size(), 1u);
  EXPECT_EQ(done.failed[0].retries, 3u);
  EXPECT_EQ(done.failed[0].error, std::string("HTTP error: ") + kRefusal);
  EXPECT_EQ(events_named("download-error").size(), 1u);
}

TEST_F(DownloadRetryTest, APausedWaitKeepsTheItemRetryingUntilResumed) {
  fail_first_attempt_under(pause_all);
  EXPECT_EQ(refusing.requests(), 1u);
  DownloadManagerState waiting = area();
  EXPECT_TRUE(waiting.active.empty());
  ASSERT_EQ(waiting.queue.size(), 1u);
  EXPECT_EQ(waiting.queue.front().status, "retrying");
  EXPECT_EQ(waiting.queue.front().retries, 1u);
  EXPECT_FALSE(waiting.queue.front().error.has_value());

  resume_all(core.ctx);
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(refusing.requests(), 3u);
  ASSERT_EQ(area().failed.size(), 1u);
  EXPECT_EQ(area().failed[0].retries, 3u);
}

TEST_F(DownloadRetryTest, ACancelledWaitStartsNoAttempt) {
  fail_first_attempt_under(cancel_all);
  EXPECT_EQ(refusing.requests(), 1u);
  EXPECT_TRUE(area().active.empty());
  EXPECT_TRUE(area().failed.empty());
  EXPECT_TRUE(events_named("download-error").empty());
}

}  // namespace
}  // namespace orv
