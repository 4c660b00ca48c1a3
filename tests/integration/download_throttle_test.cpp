// The bandwidth limit end to end. The achieved average rate of a throttled
// transfer is measured over a span that holds the whole transfer, so load can
// only lower it: "at most the limit, plus a small allowance" holds on any
// machine, and fails for a throttle that does not pause.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

#include "download/queue_controls.h"
#include "download/throttle.h"
#include "integration/download_fixture.h"
#include "support/loopback_http.h"
#include "support/movable_clock.h"

namespace orv {
namespace {

namespace sample = standin::sample;
using Clock = std::chrono::steady_clock;
using test::wait_for;

// The clock the throttle reads counts whole milliseconds; a few of them over
// a transfer of seconds stay well inside this.
constexpr double kAllowance = 1.02;

// Bytes per second over the span.
double rate_of(std::uint64_t bytes, Clock::duration span) {
  return static_cast<double>(bytes) / std::chrono::duration<double>(span).count();
}

class DownloadThrottleTest : public test::DownloadTest {
 protected:
  void use_settings(const std::function<void(ServiceSettings&)>& change) {
    ServiceSettings changed = *core.ctx.settings;
    change(changed);
    core.ctx.settings = std::make_shared<const ServiceSettings>(changed);
  }
  void limit_to(std::uint64_t mbps) { set_bandwidth_limit(core.ctx, mbps); }

  // The smallest sample file by URL above 300 KiB (and at most 600 KiB): at
  // 1 Mbps its transfer takes a few seconds.
  MediaItem file_of_seconds() {
    std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
    std::erase_if(media, [](const MediaItem& m) {
      return m.key.has_value() || m.size <= 300 * 1024 || m.size > 600 * 1024;
    });
    EXPECT_FALSE(media.empty());
    if (media.empty()) return {};
    return *std::min_element(
        media.begin(), media.end(),
        [](const MediaItem& a, const MediaItem& b) { return a.size < b.size; });
  }

  // The body comes in pieces over some milliseconds, as over a network: one
  // that lands whole before any time has passed is not held back, since the
  // limit bounds the average since the body began.
  void drip(const MediaItem& media) {
    add_fault(media,
              test::fault(standin::Fault::Kind::drip, 1, 64 * 1024, std::chrono::milliseconds(5)));
  }

  // A transfer of seconds at a 1 Mbps limit, served in drips, with a read
  // time-out shorter than the transfer (it also bounds the TLS set-up, hence
  // not shorter still). Empty when the studio has no such file.
  MediaItem throttled_file_of_seconds() {
    use_settings([](ServiceSettings& s) { s.read_timeout_ms = 2000; });
    limit_to(1);
    MediaItem chosen = file_of_seconds();
    if (chosen.size > 0) drip(chosen);
    return chosen;
  }

  // Waits for the item's file, then checks its bytes and that the 1 Mbps
  // limit held over the whole transfer since `started`.
  void expect_whole_within_limit(const MediaItem& chosen, const DownloadItem& item,
                                 Clock::time_point started) {
    ASSERT_TRUE(wait_for([&] { return area().completed_paths.count(final_path(item)) == 1; },
                         std::chrono::seconds(30)));
    const Clock::duration took = Clock::now() - started;
    ASSERT_TRUE(wait_settled());
    EXPECT_EQ(test::read_text(final_path(item)), served_bytes(chosen));
    EXPECT_TRUE(events_named("download-error").empty());
    EXPECT_LE(rate_of(chosen.size, took), throttle_rate(1) * kAllowance);
  }
};

TEST_F(DownloadThrottleTest, AThrottledTransferKeepsToTheLimitAndOutlastsTheReadTimeout) {
  // 1 Mbps is 128 KiB/s: the transfer takes seconds, longer than the read
  // time-out, and its bandwidth pauses are not idle time of the connection.
  const MediaItem chosen = throttled_file_of_seconds();
  ASSERT_GT(chosen.size, 0u);
  DownloadItem item = item_for(chosen, root());
  const Clock::time_point started = Clock::now();
  run({item});
  expect_whole_within_limit(chosen, item, started);
  if (HasFatalFailure()) return;
  // One GET: no attempt was cut by the time-out and resumed.
  const std::string path = path_of(chosen);
  const std::vector<standin::RequestRecord> requests = server.requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [&](const standin::RequestRecord& r) { return r.path == path; }),
            1);
}

// The limit is set while the job's first transfer waits for its answer: that
// transfer and the next one keep to it, though the job began unlimited.
TEST_F(DownloadThrottleTest, ALimitSetDuringAJobAppliesToTheTransfersAfterIt) {
  // Sent in pieces, as a network would: a body that lands in one read before
  // any time has passed is not held back (the limit bounds the average since
  // the body began).
  const std::string body(128 * 1024, 'b');
  test::LoopbackHttpServer files(test::body_answer(body), 16 * 1024, std::chrono::milliseconds(5));
  use_settings([](ServiceSettings& s) { s.connect_to.clear(); });
  limit_to(0);

  std::vector<DownloadItem> items;
  for (const char* name : {"a.mp4", "b.mp4"}) {
    DownloadItem item;
    item.id = std::string("1-") + name;
    item.batch_id = "1";
    item.url = files.url(std::string("/") + name);
    item.filename = name;
    item.path = root();
    item.size = body.size();
    items.push_back(item);
  }
  files.hold();
  run(items);
  ASSERT_TRUE(wait_for([&] { return files.requests() == 1; }));
  limit_to(1);
  const Clock::time_point released = Clock::now();
  files.release();
  ASSERT_TRUE(wait_for([&] { return area().completed_paths.size() == 2; }));
  const Clock::duration took = Clock::now() - released;

  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(area().failed.empty());
  for (const DownloadItem& item : items) {
    EXPECT_TRUE(test::read_text(final_path(item)) == body) << item.filename;
  }
  EXPECT_LE(rate_of(2 * body.size(), took), throttle_rate(1) * kAllowance);
}

// The wall clock steps by an hour one way and then back during a throttled
// transfer, as after a suspend or a change of the system time. Intervals are
// measured on the monotonic clock: the limit neither lifts (the average rate
// holds) nor stalls the transfer, and the speed shown never drops to nothing.
struct WallSteps {
  const char* name;
  std::chrono::hours first;  // moved once a quarter of the file arrived
  std::chrono::hours then;   // moved once half of it arrived
  friend void PrintTo(const WallSteps& steps, std::ostream* out) { *out << steps.name; }
};

class WallClockStepTest : public DownloadThrottleTest,
                          public ::testing::WithParamInterface<WallSteps> {};

TEST_P(WallClockStepTest, TheLimitHoldsAndTheTransferCompletes) {
  auto clock = std::make_shared<test::MovableClock>();
  core.ctx.clock = clock;
  const MediaItem chosen = throttled_file_of_seconds();
  ASSERT_GT(chosen.size, 0u);
  DownloadItem item = item_for(chosen, root());
  auto arrived = [&](std::uint64_t bytes) { return area().bytes_downloaded >= bytes; };

  const Clock::time_point started = Clock::now();
  run({item});
  ASSERT_TRUE(wait_for([&] { return arrived(chosen.size / 4); }));
  clock->move_wall(GetParam().first);
  ASSERT_TRUE(wait_for([&] { return arrived(chosen.size / 2); }));
  clock->move_wall(GetParam().then);
  expect_whole_within_limit(chosen, item, started);
  if (HasFatalFailure()) return;
  // The first event may come before a millisecond has passed; every later
  // one is at least the progress spacing after the body began.
  const std::vector<test::FakeShell::Event> progress = events_named("download-progress");
  ASSERT_GE(progress.size(), 2u);
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GT(nlohmann::json::parse(progress[i].payload)["speed"].get<double>(), 0.0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WallClockStepTest,
    ::testing::Values(WallSteps{"AheadThenBack", std::chrono::hours(1), std::chrono::hours(-1)},
                      WallSteps{"BehindThenBack", std::chrono::hours(-1), std::chrono::hours(1)}),
    [](const ::testing::TestParamInfo<WallSteps>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
