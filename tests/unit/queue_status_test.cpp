/*
 * Checks how the download area's counters and settings become a QueueStatus, and how that becomes
 * the JSON answer.
 */
#include "download/queue_status.h"

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace orv {
namespace {

// The whole text is compared, so key order, explicit nulls and the decimal point in 0.0 are all
// fixed. With no files at all the percentage is 0.0, not the NaN that 0 / 0 would give.
TEST(QueueStatus, InitialAreaAnswersZerosAndDefaults) {
  AppState state;
  EXPECT_EQ(JsonText::of(to_json(get_queue_status(state))).text,
            R"({"queued":0,"active":0,"completed":0,"failed":0,"total":0,"bytesDownloaded":0,)"
            R"("totalBytes":0,"percentage":0.0,"studioId":null,"downloadPath":null,)"
            R"("maxConcurrent":4,"bandwidthLimit":0,"paused":false,"state":"idle",)"
            R"("retryInMs":null,"job":{"files":0,"filesDone":0,"filesOnDisk":0,"filesLeft":0,)"
            R"("failed":0,"bytes":0,"bytesDone":0,"bytesOnDisk":0,"percentage":0.0}})");
}

TEST(QueueStatus, CountsFilesNotBytesAndReportsCompletedBytes) {
  DownloadManagerState area;
  area.completed_paths = {"/d/a", "/d/b", "/d/c"};
  area.failed.push_back(DownloadItem{});
  area.completed_bytes = 300;
  area.bytes_downloaded = 999;  // bytes of transfers still running are not reported
  area.total_bytes = 5000;
  area.studio_id = 42;
  area.download_path = "~/Downloads/Orvelle";
  area.bandwidth_limit = 5000;
  area.paused = true;
  QueueStatus s = queue_status_of(area);
  EXPECT_EQ(s.total, 4u);
  // Three completed files and one failed file make 3 / 4 = 75 percent; by bytes it would be 300 /
  // 5000 = 6.
  EXPECT_DOUBLE_EQ(s.percentage, 75.0);
  EXPECT_EQ(s.bytes_downloaded, 300u);
  auto j = to_json(s);
  EXPECT_EQ(j["percentage"].dump(), "75.0");
  EXPECT_EQ(j["downloadPath"], "~/Downloads/Orvelle");
  EXPECT_EQ(j["studioId"], 42);
  EXPECT_EQ(j["bandwidthLimit"], 5000);
  EXPECT_EQ(j["paused"], true);
}

}  // namespace
}  // namespace orv
