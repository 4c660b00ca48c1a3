/*
 * Covers the file that carries the transfer settings from one start to the next: where it lies,
 * what loading gives when it is absent, damaged or out of range, and what saving leaves behind.
 * Loading returns usable settings in each case tried here, and problems show up as lines in the
 * log. The round trip saves from one AppState and restores a second one from the same paths.
 */
#include "download/kept_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/startup.h"
#include "runtime/core_paths.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class KeptSettings : public test::SandboxTest {
 protected:
  fs::path file() const { return transfer_settings_path(paths); }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    // The sandbox takes a name relative to its home, so the absolute path is converted first.
    sandbox.write_file(fs::relative(file(), sandbox.home()).string(), text);
  }
  test::RecordingLog log;
};

TEST(SettingsFolder, LiesInTheConfigHomeBesideTheWindowsSize) {
  EXPECT_EQ(core_paths_under(fs::path("/home/u")).settings_folder,
            fs::path("/home/u/.config/orvelle-downloader"));
  EXPECT_EQ(core_paths_under(fs::path("/home/u"), fs::path("/cfg")).settings_folder,
            fs::path("/cfg/orvelle-downloader"));
  // A relative configuration home is not used.
  EXPECT_EQ(core_paths_under(fs::path("/home/u"), fs::path("cfg")).settings_folder,
            fs::path("/home/u/.config/orvelle-downloader"));
}

TEST_F(KeptSettings, NoFileGivesTheDefaultsQuietly) {
  const TransferSettings kept = load_transfer_settings(paths, log);
  EXPECT_EQ(kept.max_concurrent, 4u);
  EXPECT_EQ(kept.bandwidth_limit, 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeptSettings, AFileThatCannotBeReadGivesTheDefaultsAndIsReported) {
  // One bad part discards the whole file: the cut text has a readable 3, yet the count comes back
  // as the default 4.
  const char* damaged[] = {
      "",
      "{\"max_concurrent\": 3, \"bandwidth_limit_mbps\": 2",  // cut by a crash of another writer
      "{\"max_concurrent\": \"3\"}",
      "{\"max_concurrent\": -1}",
      "{\"max_concurrent\": 3, \"max_concurrent\": 5}",
      "[3, 2]",
  };
  for (const char* text : damaged) {
    write(text);
    // A fresh log for each text, so that the count of one line belongs to that text alone.
    test::RecordingLog reported;
    const TransferSettings kept = load_transfer_settings(paths, reported);
    EXPECT_EQ(kept.max_concurrent, 4u) << text;
    EXPECT_EQ(kept.bandwidth_limit, 0u) << text;
    EXPECT_EQ(reported.lines().size(), 1u) << text;
  }
  fs::remove(file());
  fs::create_directories(file());  // a folder at the file's name
  EXPECT_EQ(load_transfer_settings(paths, log).max_concurrent, 4u);
}

TEST_F(KeptSettings, ACountOutsideTheRangeIsClampedAndMissingKeysDefault) {
  // 0 is raised to 1 and 50 lowered to 8, unlike -1 above, which makes the file unreadable. A
  // missing count gives 4, a missing limit 0, and an unknown key is ignored.
  const std::pair<const char*, TransferSettings> cases[] = {
      {"{\"max_concurrent\": 0, \"bandwidth_limit_mbps\": 7}", {1, 7}},
      {"{\"max_concurrent\": 50}", {8, 0}},
      {"{\"bandwidth_limit_mbps\": 12, \"other\": true}", {4, 12}},
  };
  for (const auto& [text, expected] : cases) {
    write(text);
    const TransferSettings kept = load_transfer_settings(paths, log);
    EXPECT_EQ(kept.max_concurrent, expected.max_concurrent) << text;
    EXPECT_EQ(kept.bandwidth_limit, expected.bandwidth_limit) << text;
  }
}

TEST_F(KeptSettings, WhatIsKeptComesBackAtTheNextStart) {
  auto state = make_app_state();
  // Both values differ from the defaults of 4 and 0, so a restart that missed the file would be
  // noticed.
  state->download_area.with([](DownloadManagerState& area) {
    area.max_concurrent = 6;
    area.bandwidth_limit = 25;
  });
  keep_transfer_settings(*state, paths, log);
  EXPECT_TRUE(log.lines().empty());
  // The new state is built from the paths alone, so the values can only have come from disk.
  std::shared_ptr<AppState> restarted = restore_app_state(paths, log);
  const DownloadManagerState area = restarted->download_area.snapshot();
  EXPECT_EQ(area.max_concurrent, 6u);
  EXPECT_EQ(area.bandwidth_limit, 25u);
  // No temporary is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(paths.settings_folder))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(KeptSettings, AFolderThatCannotBeWrittenIsReportedAndChangesNothingElse) {
  // A plain file where the settings folder should be: no folder can be made.
  fs::create_directories(paths.settings_folder.parent_path());
  sandbox.write_file(fs::relative(paths.settings_folder, sandbox.home()).string(), "x");
  auto state = make_app_state();
  state->download_area.with([](DownloadManagerState& area) { area.max_concurrent = 2; });
  keep_transfer_settings(*state, paths, log);
  // The failed save ends in one log line, and the running state keeps its 2.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(state->download_area.snapshot().max_concurrent, 2u);
  // Nothing was stored, so loading falls back to 4 and not to the 2 held in memory.
  EXPECT_EQ(load_transfer_settings(paths, log).max_concurrent, 4u);
}

}  // namespace
}  // namespace orv
