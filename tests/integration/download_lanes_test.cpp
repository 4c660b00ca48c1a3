// Four transfers at once against the stand-in's faults: every file ends
// byte-identical, each fault costs one more request of its own file and
// nothing else, and a busy host's Retry-After and repeated refusals hold back
// what the queue starts.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "download/download_area.h"
#include "download/host_courtesy.h"
#include "download/queue_controls.h"
#include "download/state_file.h"
#include "integration/download_fixture.h"

namespace orv {
namespace {

using nlohmann::json;
using standin::Fault;
using test::fault;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace sample = standin::sample;

// Watches the job every couple of milliseconds: how many transfers run and
// when each request reached the stand-in (at the latest).
class JobWatch {
 public:
  struct Sample {
    Clock::time_point at;
    std::size_t active = 0;
    std::size_t busy_events = 0;
  };

  JobWatch(std::function<DownloadManagerState()> area,
           std::function<std::vector<standin::RequestRecord>()> requests,
           std::function<std::size_t()> busy_events)
      : thread_([=, this] {
          while (!stop_) {
            const Sample sample{Clock::now(), area().active.size(), busy_events()};
            const std::vector<standin::RequestRecord> now = requests();
            std::lock_guard hold(mutex_);
            samples_.push_back(sample);
            for (std::size_t i = requests_.size(); i < now.size(); ++i) {
              requests_.push_back({now[i], sample.at});
            }
            std::this_thread::sleep_for(milliseconds(2));
          }
        }) {}
  ~JobWatch() { finish(); }

  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Sample> samples() {
    std::lock_guard hold(mutex_);
    return samples_;
  }
  // Each request with the moment it was first seen.
  std::vector<std::pair<standin::RequestRecord, Clock::time_point>> requests() {
    std::lock_guard hold(mutex_);
    return requests_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Sample> samples_;
  std::vector<std::pair<standin::RequestRecord, Clock::time_point>> requests_;
  std::thread thread_;
};

class DownloadLanesTest : public test::DownloadTest {
 protected:
  void SetUp() override {
    media = media_of(sample::kPostingStudioId);
    // By URL, largest first: the transfers last long enough to overlap.
    std::erase_if(media, [](const MediaItem& m) { return m.key.has_value() || m.size < 20000; });
    std::ranges::sort(media,
                      [](const MediaItem& a, const MediaItem& b) { return a.size > b.size; });
    // One copy of a media listed twice: requests are counted by its path.
    std::vector<MediaItem> distinct;
    for (const MediaItem& m : media) {
      if (std::ranges::none_of(distinct, [&](const MediaItem& d) { return d.url == m.url; })) {
        distinct.push_back(m);
      }
    }
    media = std::move(distinct);
    ASSERT_GE(media.size(), 8u);
    media.resize(8);
    for (const MediaItem& m : media) items.push_back(item_for(m, root()));
  }
  void use_settings(const std::function<void(ServiceSettings&)>& change) {
    ServiceSettings changed = *core.ctx.settings;
    change(changed);
    core.ctx.settings = std::make_shared<const ServiceSettings>(changed);
  }
  std::unique_ptr<JobWatch> watch() {
    return std::make_unique<JobWatch>([this] { return area(); },
                                      [this] { return server.requests(); },
                                      [this] { return events_named("download-host-busy").size(); });
  }
  // Nothing of an earlier case: no files, no area, no requests or faults.
  void start_afresh() {
    std::filesystem::remove_all(root());
    clear_in_memory_state(core.state());
    server.clear_requests();
    server.clear_scripted_faults();
  }
  std::size_t gets_of(const MediaItem& m) {
    const std::string path = path_of(m);
    const std::vector<standin::RequestRecord> all = server.requests();
    return static_cast<std::size_t>(std::ranges::count_if(
        all, [&](const standin::RequestRecord& r) { return r.path == path; }));
  }
  void expect_every_file_whole() {
    const DownloadManagerState done = area();
    EXPECT_TRUE(done.failed.empty());
    EXPECT_EQ(done.completed_paths.size(), items.size());
    EXPECT_TRUE(events_named("download-error").empty());
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(items[i].filename);
      EXPECT_TRUE(test::read_text(final_path(items[i])) == served_bytes(media[i]));
      EXPECT_FALSE(std::filesystem::exists(final_path(items[i]) + ".part"));
    }
  }
  static std::size_t most_active(const std::vector<JobWatch::Sample>& samples) {
    std::size_t most = 0;
    for (const JobWatch::Sample& s : samples) most = std::max(most, s.active);
    return most;
  }

  std::vector<MediaItem> media;
  std::vector<DownloadItem> items;
};

// An HTTP date `ahead` from now, as a server writes it.
std::string http_date_in(std::chrono::seconds ahead) {
  const time_t at = time(nullptr) + ahead.count();
  tm parts{};
  gmtime_r(&at, &parts);
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

Fault busy(int status, std::string retry_after) {
  Fault f = fault(Fault::Kind::retry_after, 1, 0, {}, status);
  f.body = std::move(retry_after);
  return f;
}

TEST_F(DownloadLanesTest, FourAtOnceThroughEveryFaultEachFileWholeEachFaultOnce) {
  // A limit keeps four running side by side; the stall outlasts the read
  // time-out (1500 ms).
  set_bandwidth_limit(core.ctx, 16);
  const std::string part = served_bytes(media[3]).substr(0, 4000);
  leave_part_file(items[3], part, validators_of(media[3]).etag);
  const std::vector<std::pair<std::size_t, Fault>> faults = {
      {0, fault(Fault::Kind::drop_after, 1, 30000)},
      {1, fault(Fault::Kind::stall, 1, 0, milliseconds(3000))},
      {2, fault(Fault::Kind::short_body, 1, 20000)},
      {3, fault(Fault::Kind::range_416, 1)},
      {4, busy(429, "0")},
      {5, busy(503, "0")},
  };
  for (const auto& [index, f] : faults) add_fault(media[index], f);
  std::unique_ptr<JobWatch> watching = watch();
  run(items);
  ASSERT_TRUE(wait_settled());
  watching->finish();

  expect_every_file_whole();
  // One failed request each and one that succeeds; the 416 is answered by
  // fetching the whole file in the same attempt; the rest in one request.
  for (std::size_t i = 0; i < media.size(); ++i) {
    EXPECT_EQ(gets_of(media[i]), i < faults.size() ? 2u : 1u) << items[i].filename;
  }
  EXPECT_EQ(most_active(watching->samples()), 4u);
}

// The host is left alone for what its Retry-After asks, also by the
// transfers that would fill the refused one's slot; a longer ask than the
// settings allow is cut to their longest.
TEST_F(DownloadLanesTest, ABusyHostIsLeftAloneForItsRetryAfter) {
  struct Case {
    const char* name;
    std::function<std::string()> retry_after;  // made when the case runs
    long cap_ms;
    milliseconds least;  // the quiet time asked for (a date counts whole seconds)
  };
  const Case cases[] = {
      {"seconds", [] { return "1"; }, 60000, milliseconds(1000)},
      {"an HTTP date", [] { return http_date_in(std::chrono::seconds(3)); }, 60000,
       milliseconds(2000)},
      {"capped by the settings", [] { return "7200"; }, 1000, milliseconds(1000)},
  };
  // The watcher sees a request at most this late, so a quiet time shows as
  // at least this much shorter.
  constexpr milliseconds kSlack{100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    use_settings([&](ServiceSettings& s) { s.max_retry_after_ms = c.cap_ms; });
    set_bandwidth_limit(core.ctx, 16);
    add_fault(media[0], busy(429, c.retry_after()));
    std::unique_ptr<JobWatch> watching = watch();
    run(items);
    ASSERT_TRUE(wait_settled());
    watching->finish();
    expect_every_file_whole();

    const auto requests = watching->requests();
    const std::string refused_path = path_of(media[0]);
    auto refused =
        std::ranges::find_if(requests, [&](const auto& r) { return r.first.path == refused_path; });
    ASSERT_NE(refused, requests.end());
    const Clock::time_point refused_at = refused->second;
    // Within the quiet time only the transfers already started when the
    // answer came (at most the other three lanes, however slowly their
    // requests go out) may still be heard; the refused file is asked again
    // only after it, and nothing else starts.
    std::size_t early = 0;
    for (const auto& [request, seen] : requests) {
      if (seen <= refused_at || seen - refused_at >= c.least - kSlack) continue;
      EXPECT_NE(request.path, refused_path) << "asked again too soon";
      ++early;
    }
    EXPECT_LE(early, 3u);
    EXPECT_EQ(gets_of(media[0]), 2u);
  }
}

// Refusals again and again: the host gets fewer transfers at once for the
// rest of the job, the page hears of it once, and every file still arrives.
TEST_F(DownloadLanesTest, RepeatedRefusalsLeaveTheHostFewerTransfersAndSaySoOnce) {
  set_bandwidth_limit(core.ctx, 16);
  for (std::size_t i : {0u, 1u, 2u}) add_fault(media[i], busy(i == 1 ? 429 : 503, "0"));
  std::unique_ptr<JobWatch> watching = watch();
  run(items);
  ASSERT_TRUE(wait_settled());
  watching->finish();
  expect_every_file_whole();

  const std::vector<test::FakeShell::Event> told = events_named("download-host-busy");
  ASSERT_EQ(told.size(), 1u);
  const json payload = json::parse(told[0].payload);
  EXPECT_EQ(payload["host"], url_host(*items[0].url));
  const auto allowed = payload["transfers"].get<std::size_t>();
  EXPECT_GE(allowed, 1u);
  EXPECT_LE(allowed, 3u);
  // What ran when it was told goes on; once fewer run, no more start.
  const std::vector<JobWatch::Sample> samples = watching->samples();
  auto told_at = std::ranges::find_if(samples, [](const auto& s) { return s.busy_events > 0; });
  ASSERT_NE(told_at, samples.end());
  auto within =
      std::find_if(told_at, samples.end(), [&](const auto& s) { return s.active <= allowed; });
  for (auto s = within; s != samples.end(); ++s) EXPECT_LE(s->active, allowed);
}

// A job of many files at four at once keeps its connections: a handful to
// each host, not one a file, in both catalog modes (files by storage key ask
// the API host for each URL); and the session goes to the API host alone.
TEST_F(DownloadLanesTest, AJobOfManyFilesKeepsAHandfulOfConnectionsAndItsSessionAtHome) {
  for (std::uint64_t studio : {sample::kPostingStudioId, sample::kFilesStudioId}) {
    SCOPED_TRACE(studio);
    start_afresh();
    core.state().download_area.with([&](DownloadManagerState& area) { area.studio_id = studio; });
    const std::vector<MediaItem> all = media_of(studio);
    std::vector<DownloadItem> job;
    for (int n = 0; job.size() < 50; ++n) {
      job.push_back(item_for(all[n % all.size()], root() + "/" + std::to_string(n)));
    }
    const std::size_t before = server.connections_accepted();
    run(job);
    ASSERT_TRUE(wait_settled());
    EXPECT_TRUE(area().failed.empty());
    EXPECT_EQ(area().completed_paths.size(), job.size());
    std::set<std::string> hosts;
    for (const standin::RequestRecord& r : server.requests()) {
      hosts.insert(r.host);
      const bool api = r.path.rfind("/app/", 0) == 0;
      EXPECT_EQ(r.header("X-BRX-SESSION").has_value(), api) << r.host << r.path;
    }
    // Four transfers, each with a connection to each host it uses, and a
    // few more where a cut or redirect closed one.
    EXPECT_LE(server.connections_accepted() - before, 4 * hosts.size() + 4)
        << hosts.size() << " hosts";
  }
}

}  // namespace
}  // namespace orv
