// The bandwidth limit against the read time-out: a throttled transfer that
// spends far longer than the time-out in its pauses completes in one GET.
#include <gtest/gtest.h>

#include <algorithm>

#include "integration/download_fixture.h"

namespace orv {
namespace {

namespace sample = standin::sample;
using test::wait_for;

class DownloadThrottleTest : public test::DownloadTest {};

TEST_F(DownloadThrottleTest, AThrottledTransferOutlastingTheReadTimeoutCompletesInOneGet) {
  // 1 Mbps is 128 KiB/s: the transfer spends several times the read time-out
  // in bandwidth pauses, which are not idle time of the connection.
  ServiceSettings slow = *core.ctx.settings;
  slow.read_timeout_ms = 500;
  core.ctx.settings = std::make_shared<const ServiceSettings>(slow);
  core.state().downloads.with([](DownloadManagerState& area) { area.bandwidth_limit = 1; });

  // A video of a few seconds at the limit.
  std::vector<MediaItem> media = media_of(sample::kPostingStudioId);
  std::erase_if(media, [](const MediaItem& m) {
    return m.key.has_value() || m.size <= 300 * 1024 || m.size > 600 * 1024;
  });
  ASSERT_FALSE(media.empty());
  const MediaItem chosen =
      *std::min_element(media.begin(), media.end(),
                        [](const MediaItem& a, const MediaItem& b) { return a.size < b.size; });

  DownloadItem item = item_for(chosen, root());
  run({item});
  ASSERT_TRUE(wait_for([&] { return area().completed_paths.count(final_path(item)) == 1; },
                       std::chrono::seconds(30)));
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(test::read_text(final_path(item)), served_bytes(chosen));
  EXPECT_TRUE(events_named("download-error").empty());
  // One GET: no attempt was cut by the time-out and resumed.
  const std::string path = path_of(chosen);
  const std::vector<standin::RequestRecord> requests = server.requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [&](const standin::RequestRecord& r) { return r.path == path; }),
            1);
}

}  // namespace
}  // namespace orv
