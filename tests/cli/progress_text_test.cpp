/*
 * Pins down the text the command line shows for progress, results and verification findings, by
 * calling the formatting functions with fixed figures. Nothing is downloaded and no clock is read:
 * times and byte counts are passed in, so each expected string can be worked out by hand.
 */
#include "shell/cli/progress_text.h"

#include <gtest/gtest.h>

#include "shell/cli/verify_run.h"

namespace orv::cli {
namespace {

TEST(ProgressTextTest, BytesAndDurationsReadAsPeopleWriteThem) {
  // Units step by 1000, not 1024, and from kB on there is one rounded decimal: 3.26 GB reads "3.3
  // GB". The last row is the largest possible value.
  const std::pair<std::uint64_t, const char*> bytes[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 kB"},
      {1500, "1.5 kB"},
      {999'949, "999.9 kB"},
      {1'000'000, "1.0 MB"},
      {12'345'678, "12.3 MB"},
      {3'260'000'000, "3.3 GB"},
      {UINT64_MAX, "18.4 EB"},
  };
  for (const auto& [value, text] : bytes) EXPECT_EQ(format_bytes(value), text) << value;
  // 754 s is 12 min 34 s. Hours appear once needed and do not roll over into days, as 100:00:00
  // shows.
  const std::pair<std::uint64_t, const char*> times[] = {
      {0, "0:00"}, {5, "0:05"}, {754, "12:34"}, {3723, "1:02:03"}, {360000, "100:00:00"}};
  for (const auto& [value, text] : times) EXPECT_EQ(format_duration(value), text) << value;
}

TEST(ProgressTextTest, TheLineFitsItsWidthAndShowsTimeLeftOnlyWithASpeed) {
  // 3 MB remain at 500 kB/s, which makes 6 s. The bar gets the 26 cells that the figures leave of
  // 80 columns, and a quarter of 26 fills 6 of them.
  ProgressFigures f{3, 0, 10, 1'000'000, 4'000'000, 500'000};
  EXPECT_EQ(time_left(f), 6u);
  EXPECT_EQ(progress_line(f, 80),
            "[######--------------------]  3/10 files  1.0 MB / 4.0 MB  500.0 kB/s  0:06 left");
  for (std::size_t width : {80u, 60u, 50u, 20u, 0u}) {
    EXPECT_LE(progress_line(f, width).size(), width) << width;
  }
  // Too narrow for a bar: the figures alone, cut.
  EXPECT_EQ(progress_line(f, 20), "3/10 files  1.0 MB /");

  // With a speed of 0 there is nothing to divide by, so the time left is absent, not zero or
  // endless.
  ProgressFigures still{3, 1, 10, 0, 4'000'000, 0};
  EXPECT_FALSE(time_left(still).has_value());
  EXPECT_EQ(progress_line(still, 120).find("left"), std::string::npos);
  EXPECT_NE(progress_line(still, 120).find("(1 failed)"), std::string::npos);

  // A job without byte counts fills the bar by files.
  ProgressFigures files_only{5, 0, 10, 0, 0, 0};
  // Half of the files fill 15 of 30 cells. The line takes 55 of the 60 columns, so the bar does
  // not grow into all the room there is.
  EXPECT_EQ(progress_line(files_only, 60),
            "[" + std::string(15, '#') + std::string(15, '-') + "]  5/10 files  0 B / 0 B");
}

TEST(ProgressTextTest, TheSummarySaysWhetherEveryFileIsInTheBackup) {
  EXPECT_EQ(summary_line({10, 0, 10, 0, 0, 0}), "Backup complete: 10 files in the backup.");
  EXPECT_EQ(summary_line({8, 2, 10, 0, 0, 0}),
            "Backup incomplete: 8 of 10 files in the backup, 2 failed.");
}

TEST(ProgressTextTest, TheSpeedIsOverTheLastSecondsOnly) {
  // The meter takes a time in milliseconds and the total bytes so far: 1000 bytes after 500 ms are
  // 2000 bytes per second.
  SpeedMeter meter(1000);
  EXPECT_EQ(meter.add(0, 0), 0);
  EXPECT_DOUBLE_EQ(meter.add(500, 1000), 2000);
  EXPECT_DOUBLE_EQ(meter.add(1000, 2000), 2000);
  // The burst at the start has left the window: only the last second counts.
  EXPECT_DOUBLE_EQ(meter.add(2000, 2500), 500);
  // Repeating a sample at the same moment keeps the speed and does not divide by zero.
  EXPECT_EQ(meter.add(2000, 2500), 0.0 + 500);
}

TEST(VerifyFindingsTest, ListsEveryFileNotInTheBackupAsTheServiceHoldsIt) {
  // The innermost pair of braces makes one file's object and the pair around it the array that
  // holds it.
  const nlohmann::json answer = {
      {"counts", {{"in_backup", 12}}},
      {"missing", {{{"path", "a/x.mp4"}, {"size", 3}}}},
      {"different_size", {{{"path", "b/z.mp3"}, {"size", 12}, {"localSize", 10}}}},
      {"partial", nlohmann::json::array()},
      {"changed", {{{"path", "c/w.pdf"}, {"size", 4}, {"localSize", 4}}}},
      {"not_checked", {{{"path", "d/v.jpg"}, {"reason", "no validator"}}}},
      {"no_longer_on_service", {{{"path", "e/old.mp4"}, {"localSize", 9}}}},
  };
  const std::vector<FailedFile> files = findings_of(answer);
  // Missing, different size and changed count as findings, in this order. Files that were not
  // checked or have left the service do not.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "a/x.mp4");
  EXPECT_EQ(files[0].error, "missing");
  EXPECT_EQ(files[1].error, "a different size");
  EXPECT_EQ(files[2].error, "changed on the service");
  // Absent lists, and even a null answer, give no findings and no exception.
  EXPECT_TRUE(findings_of({{"counts", {{"in_backup", 3}}}}).empty());
  EXPECT_TRUE(findings_of(nullptr).empty());
}

}  // namespace
}  // namespace orv::cli
