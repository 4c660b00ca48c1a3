// The bandwidth limit end to end. The achieved average rate of a throttled
// transfer is measured over a span that holds the whole transfer, so load can
// only lower it: "at most the limit, plus a small allowance" holds on any
// machine, and fails for a throttle that does not pause.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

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

// Four transfers at once share one limit: together they keep to it on
// average and in every one-second window, and a lower limit set while they
// stream holds from the next second on. Load can only lower the rates, so
// the bounds are upper ones.
TEST_F(DownloadThrottleTest, FourTransfersShareOneLimitAndFollowItsChange) {
  std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  std::erase_if(media, [](const MediaItem& m) { return m.key.has_value(); });
  std::ranges::sort(media, [](const MediaItem& a, const MediaItem& b) { return a.size > b.size; });
  std::vector<DownloadItem> items;
  std::vector<std::string> urls;
  std::uint64_t total = 0;
  for (const MediaItem& m : media) {
    if (std::ranges::find(urls, m.url.value_or("")) != urls.end()) continue;
    urls.push_back(m.url.value_or(""));
    // Each file twice, in two folders: two transfers of its own bytes.
    for (const char* copy : {"/a", "/b"}) {
      items.push_back(item_for(m, root() + copy));
      total += m.size;
    }
    // Each answer arrives in small pieces, faster than the limit, as over a
    // network.
    add_fault(m, test::fault(standin::Fault::Kind::drip, 0, 8192, std::chrono::milliseconds(2)));
    if (items.size() == 16) break;
  }
  ASSERT_EQ(items.size(), 16u);
  use_settings([](ServiceSettings& s) { s.read_timeout_ms = 5000; });
  limit_to(16);

  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes = 0;
    std::size_t active = 0;
  };
  std::vector<Sample> samples;
  const Clock::time_point started = Clock::now();
  run(items);
  std::optional<Clock::time_point> lowered_at;
  ASSERT_TRUE(wait_for(
      [&] {
        const DownloadManagerState now = area();
        samples.push_back({Clock::now(), now.bytes_downloaded, now.active.size()});
        if (!lowered_at && now.bytes_downloaded >= total / 2) {
          limit_to(8);
          lowered_at = Clock::now();
        }
        return now.completed_paths.size() == items.size();
      },
      std::chrono::seconds(60)));
  const Clock::time_point done = Clock::now();
  ASSERT_TRUE(wait_settled());
  EXPECT_TRUE(events_named("download-error").empty());
  for (std::size_t i = 0; i < items.size(); i += 2) {
    EXPECT_TRUE(test::read_text(final_path(items[i])) == test::read_text(final_path(items[i + 1])));
  }

  // The average before the change, from the job's start. Each transfer's
  // last block is counted as it lands, but paid for by the pause after it:
  // those bytes are ahead of the limit by design, one block each at most.
  const std::uint64_t ahead = 4 * (throttle_block_bytes(16, 4, 256 * 1024) + 8192);
  auto at_change =
      std::ranges::find_if(samples, [&](const Sample& s) { return s.at >= *lowered_at; });
  ASSERT_NE(at_change, samples.end());
  EXPECT_LE(rate_of(at_change->bytes - ahead, at_change->at - started),
            throttle_rate(16) * kAllowance);
  EXPECT_LE(rate_of(total - at_change->bytes, done - at_change->at), throttle_rate(8) * kAllowance);
  // Every window of a second: at the limit of its time, the lower one from a
  // second after the change on.
  double fastest_before = 0;
  double fastest_after = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::size_t j = i;
    while (j + 1 < samples.size() && samples[j + 1].at - samples[i].at <= std::chrono::seconds(1)) {
      ++j;
    }
    if (samples[j].at - samples[i].at < std::chrono::milliseconds(900)) continue;  // the end
    const double window = static_cast<double>(samples[j].bytes - samples[i].bytes);
    if (samples[j].at <= *lowered_at) fastest_before = std::max(fastest_before, window);
    if (samples[i].at >= *lowered_at + std::chrono::seconds(1)) {
      fastest_after = std::max(fastest_after, window);
    }
  }
  EXPECT_GT(fastest_before, 0.0);
  EXPECT_GT(fastest_after, 0.0);
  EXPECT_LE(fastest_before, throttle_rate(16) * 1.1);
  EXPECT_LE(fastest_after, throttle_rate(8) * 1.1);
  const std::size_t most =
      std::ranges::max_element(samples, {}, [](const Sample& s) { return s.active; })->active;
  EXPECT_EQ(most, 4u);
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
