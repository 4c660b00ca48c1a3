// The wait before a further attempt of a failed transfer: retries × the retry
// delay, the item at the front of the queue as "retrying" meanwhile, and a
// pause or a cancel in force when the wait ends keeps the next attempt from
// starting. Gaps are lower bounds (a sleep never ends early), so they hold on
// any machine; the server below notes when each attempt arrived and when its
// refusal went out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "download/queue_controls.h"
#include "download/queue_processor.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"
#include "runtime/runtime.h"
#include "support/loopback_http.h"
#include "support/state_snapshot.h"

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

  void set_retry_delay(milliseconds delay) {
    ServiceSettings timed = *core.ctx.settings;
    timed.retry_delay_ms = delay.count();
    core.ctx.settings = std::make_shared<const ServiceSettings>(timed);
  }

  // Returns once every task given to the one worker has ended, the processor
  // that started the attempt among them, so a refusal let go afterwards leaves
  // the next attempt to the wait's own processor alone.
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
  void fail_first_attempt_under(void (*control)(const CoreContext&)) {
    refusing.hold();
    run({item()});
    ASSERT_TRUE(wait_for([&] { return refusing.requests() == 1; }));
    control(core.ctx);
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
  fail_first_attempt_under([](const CoreContext& ctx) { pause_all(*ctx.state); });
  EXPECT_EQ(refusing.requests(), 1u);
  DownloadManagerState waiting = area();
  EXPECT_TRUE(waiting.active.empty());
  ASSERT_EQ(waiting.queue.size(), 1u);
  EXPECT_EQ(waiting.queue.front().status, "retrying");
  EXPECT_EQ(waiting.queue.front().retries, 1u);
  EXPECT_FALSE(waiting.queue.front().error.has_value());
  // A save made meanwhile keeps the item queued, so a restart still tries it.
  const DownloadState saved = test::snapshot_download_state(waiting);
  ASSERT_EQ(saved.queue.size(), 1u);
  EXPECT_EQ(saved.queue.front().id, item().id);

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
  // The cancel dropped the item while its attempt ran: its failure brings it
  // back nowhere.
  EXPECT_TRUE(area().queue.empty());
  EXPECT_TRUE(area().failed.empty());
  EXPECT_TRUE(events_named("download-error").empty());
}

// A service that refuses at once twice and then serves the file. Processors
// that start while the item waits (the one that started the failed attempt,
// one started by a finishing transfer, by the settings field, by a resume)
// must leave it waiting: each further attempt comes at least its delay after
// the refusal before it, and the file arrives in the end.
TEST_F(DownloadRetryTest, ProcessorsStartedDuringAWaitLeaveTheItemWaiting) {
  struct Case {
    const char* name;
    std::function<void(const CoreContext&)> start;
  };
  const Case cases[] = {
      {"a finishing transfer's processor", spawn_queue_processor},
      {"the concurrency setting", [](const CoreContext& ctx) { set_concurrent_downloads(ctx, 1); }},
      {"a resume", resume_all},
  };
  const std::string body(2000, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackHttpServer flaky(
        {test::empty_answer(kRefusal), test::empty_answer(kRefusal), test::body_answer(body)});
    DownloadItem it = item();
    it.id = std::string("1-v-") + c.name;
    it.filename = std::string(c.name) + ".mp4";
    it.url = flaky.url("/clip.mp4");
    it.size = body.size();
    run({it});
    const bool stored = wait_for([&] {
      if (flaky.requests() < 3) c.start(core.ctx);
      const DownloadManagerState now = area();
      return now.queue.empty() && now.active.empty() && now.failed.empty() &&
             std::filesystem::exists(final_path(it));
    });
    ASSERT_TRUE(stored);
    ASSERT_TRUE(wait_settled());

    const auto refused = flaky.answers();
    const auto arrived = flaky.arrivals();
    ASSERT_GE(arrived.size(), 3u);
    EXPECT_GE(arrived[1] - refused[0], 1 * kDelay);
    EXPECT_GE(arrived[2] - refused[1], 2 * kDelay);
    EXPECT_EQ(test::read_text(final_path(it)), body);
    EXPECT_TRUE(events_named("download-error").empty());
  }
}

// Clearing the area while an item waits ends the wait: queued again, the same
// item starts at once rather than after the old delay.
TEST_F(DownloadRetryTest, ClearingTheAreaEndsTheWait) {
  set_retry_delay(std::chrono::minutes(10));
  run({item()});
  ASSERT_TRUE(wait_for([&] {
    const DownloadManagerState now = area();
    return !now.queue.empty() && now.queue.front().status == "retrying";
  }));
  cancel_all(core.ctx);
  reset_state(core.state(), paths);
  run({item()});
  EXPECT_TRUE(wait_for([&] { return refusing.requests() == 2; }));
}

}  // namespace
}  // namespace orv
