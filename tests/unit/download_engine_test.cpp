#include <gtest/gtest.h>

#include <filesystem>

#include "download/download_location.h"
#include "download/progress.h"
#include "download/throttle.h"
#include "download/folder_rescue.h"
#include "download/transfer_file.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(Throttle, HoldsTheAverageRateAndCapsEachPause) {
  EXPECT_EQ(throttle_rate(1), 131072.0);
  struct Case {
    std::uint64_t limit, bytes, elapsed_ms, wait_ms;
  };
  const Case cases[] = {
      {0, 10'000'000, 1000, 0},     // unlimited
      {8, 10'000'000, 0, 5000},     // no time has passed: all ahead, capped
      {8, 524'288, 0, 500},         // a small body read in the first millisecond
      {1, 65'536, 0, 500},          // the same at the lowest limit
      {1, 100, 0, 0},               // at elapsed 0 but less than a millisecond's worth
      {8, 0, 0, 0},                 // nothing received yet
      {8, 1'048'576, 1000, 0},      // exactly on the limit
      {8, 500'000, 1000, 0},        // behind the limit
      {8, 2'097'152, 1000, 1000},   // one second ahead
      {8, 1'572'864, 1000, 500},    // half a second ahead
      {1, 131'073, 1000, 0},        // ahead by less than a millisecond
      {1, 10'000'000, 1000, 5000},  // far ahead: capped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(throttle_wait_ms(c.limit, c.bytes, c.elapsed_ms), c.wait_ms)
        << c.limit << " Mbit/s, " << c.bytes << " bytes in " << c.elapsed_ms << " ms";
  }
}

TEST(ProgressPayloads, KeysInAscendingOrder) {
  DownloadItem item;
  item.id = "1700000000000-video-1";
  item.filename = "a \"b\".mp4";
  item.downloaded = 400;
  item.size = 1000;
  EXPECT_EQ(
      progress_payload(item, OverallProgress{1400, 50.0, 3000}, 2048.5).text,
      R"({"download":{"downloaded":400,"filename":"a \"b\".mp4","id":"1700000000000-video-1",)"
      R"("size":1000},"overall":{"downloaded":1400,"percentage":50.0,"total":3000},)"
      R"("speed":2048.5})");
  EXPECT_EQ(complete_payload(item).text,
            R"({"filename":"a \"b\".mp4","id":"1700000000000-video-1"})");
  EXPECT_EQ(error_payload(item, "HTTP error: 404 Not Found").text,
            R"({"download":{"filename":"a \"b\".mp4","id":"1700000000000-video-1"},)"
            R"("error":"HTTP error: 404 Not Found"})");
}

TEST(ProgressPayloads, OverallCountsFilesAndCapsBytes) {
  DownloadManagerState area;
  EXPECT_EQ(overall_progress(area, 10).percentage, 0.0);  // no files at all
  EXPECT_EQ(overall_progress(area, 10).downloaded, 10u);  // no total: no cap

  area.completed_paths = {"/d/a", "/d/b", "/d/c"};
  area.queue = {DownloadItem{}, DownloadItem{}};
  area.active = {"x"};
  area.failed.resize(2);
  area.completed_bytes = 900;
  area.total_bytes = 1000;
  OverallProgress p = overall_progress(area, 50);
  EXPECT_DOUBLE_EQ(p.percentage, 37.5);
  EXPECT_EQ(p.downloaded, 950u);
  EXPECT_EQ(p.total, 1000u);
  EXPECT_EQ(overall_progress(area, 500).downloaded, 1000u);

  EXPECT_EQ(transfer_speed(5000, 0), 0.0);
  EXPECT_EQ(transfer_speed(5000, 2000), 2500.0);
}

class DownloadLocation : public test::SandboxTest {};

TEST_F(DownloadLocation, TildeForms) {
  const std::string home = sandbox.home().string();
  struct Case {
    const char* typed;
    std::string expanded;  // with the sandbox's home folder
    const char* homeless;  // with none known; nullptr: refused
  };
  const Case cases[] = {
      {"~/Downloads/Orvelle", home + "/Downloads/Orvelle", nullptr},
      {"~/", home + "/", nullptr},
      {"~//data", "/data", nullptr},
      {"~", home, nullptr},
      {"~user/x", "~user/x", "~user/x"},
      {"/srv/~/x", "/srv/~/x", "/srv/~/x"},
      {"rel/x", "rel/x", "rel/x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> expanded = expand_tilde(c.typed, paths.home);
    ASSERT_TRUE(expanded.ok()) << c.typed;
    EXPECT_EQ(*expanded, c.expanded) << c.typed;
    Result<std::string> homeless = expand_tilde(c.typed, std::nullopt);
    if (c.homeless) {
      ASSERT_TRUE(homeless.ok()) << c.typed;
      EXPECT_EQ(*homeless, c.homeless) << c.typed;
    } else {
      ASSERT_FALSE(homeless.ok()) << c.typed;
      EXPECT_NE(homeless.error().find(c.typed), std::string::npos) << homeless.error();
    }
  }
}

TEST_F(DownloadLocation, PlainFilesWhereFoldersMustBeAreMovedAside) {
  sandbox.write_file("dl", "a file where the root must be");
  fs::create_directories(sandbox.path("ok"));
  sandbox.write_file("ok/sub", "a file deeper down");
  for (const char* folder : {"dl/x/y", "ok/sub/z"}) {
    const std::string path = sandbox.path(folder).string();
    ASSERT_TRUE(prepare_folder(path).ok()) << folder;
    EXPECT_TRUE(fs::is_directory(path)) << folder;
  }
  EXPECT_EQ(sandbox.read_file("dl.__moved"), "a file where the root must be");
  EXPECT_EQ(sandbox.read_file("ok/sub.__moved"), "a file deeper down");
  // A folder that is already there is fine and moves nothing.
  ASSERT_TRUE(prepare_folder(sandbox.path("ok/sub/z").string()).ok());
  EXPECT_FALSE(sandbox.exists("ok/sub/z.__moved"));
}

}  // namespace
}  // namespace orv
