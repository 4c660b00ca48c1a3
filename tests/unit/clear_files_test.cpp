#include "download/clear_files.h"

#include <gtest/gtest.h>

#include "download/state_file.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct FolderCase {
  const char* what;
  std::optional<std::string> download_path;
  std::vector<std::string> completed;
  std::optional<std::string> expected;
};

TEST(FindStudioFolder, TakesTheFirstComponentBelowTheDownloadFolderOnly) {
  const FolderCase cases[] = {
      {"plain", "/m/Media", {"/m/Media/harborlight/a.mp3"}, "/m/Media/harborlight"},
      {"trailing slash", "/m/Media/", {"/m/Media/s/a.mp3"}, "/m/Media/s"},
      {"doubled slashes", "/m/Media", {"/m/Media//s//a.mp3"}, "/m/Media/s"},
      {"backslash cut", "/m/Media", {"/m/Media/\\\\s\\x/a.mp3"}, "/m/Media/s"},
      {"no folder setting", std::nullopt, {"/m/Media/s/a"}, std::nullopt},
      {"empty folder setting", "", {"/m/Media/s/a"}, std::nullopt},
      {"sibling with the same prefix", "/m/Media", {"/m/Media2/s/a.mp3"}, std::nullopt},
      {"outside", "/m/Media", {"/other/s/a"}, std::nullopt},
      {"the folder itself", "/m/Media", {"/m/Media"}, std::nullopt},
      {"climbs out", "/m/Media", {"/m/Media/../x/a"}, std::nullopt},
      {"climbs to the parent", "/m/Media", {"/m/Media/s/../.."}, std::nullopt},
      {"dot component", "/m/Media", {"/m/Media/./s/a"}, "/m/Media/s"},
      {"dot-dot after a backslash", "/m/Media", {"/m/Media/..\\x/a"}, std::nullopt},
      {"only backslashes", "/m/Media", {"/m/Media/\\\\/a"}, std::nullopt},
      {"download folder climbs", "/m/Media/..", {"/m/x/a"}, "/m/x"},
  };
  for (const FolderCase& c : cases) {
    std::unordered_set<std::string> completed(c.completed.begin(), c.completed.end());
    EXPECT_EQ(find_studio_folder(c.download_path, completed), c.expected) << c.what;
  }
}

TEST(FindStudioFolder, SkipsUnusablePathsForALaterOne) {
  std::unordered_set<std::string> completed = {"/m/Media/..", "/elsewhere/a", "/m/Media/s/a"};
  EXPECT_EQ(find_studio_folder("/m/Media", completed), "/m/Media/s");
}

class ClearFiles : public test::SandboxTest {
 protected:
  void set_area(const std::string& download_path, std::vector<std::string> completed) {
    app->downloads.with([&](DownloadManagerState& area) {
      area.studio_id = 5;
      area.download_path = download_path;
      area.completed_paths.insert(completed.begin(), completed.end());
      area.queue.push_back(DownloadItem{});
    });
  }
  std::string home(const std::string& relative) const { return sandbox.path(relative).string(); }
  std::shared_ptr<AppState> app = make_app_state();
};

TEST_F(ClearFiles, DeletesTheStudioFolderAndTheStateFileOnly) {
  sandbox.write_file("Media/studio/a.mp3", "a");
  sandbox.write_file("Media/studio/sub/b.mp3.part", "b");
  sandbox.write_file("Media/other/c.mp3", "c");
  sandbox.write_file("Media2/studio/d.mp3", "d");
  set_area("~/Media", {home("Media/studio/a.mp3")});
  save_state(*app);

  clear_files(*app);
  EXPECT_FALSE(sandbox.exists("Media/studio"));
  EXPECT_TRUE(sandbox.exists("Media/other/c.mp3"));
  EXPECT_TRUE(sandbox.exists("Media2/studio/d.mp3"));
  EXPECT_FALSE(fs::exists(state_file_path(5)));
  app->downloads.with([](const DownloadManagerState& area) {
    EXPECT_TRUE(area.queue.empty());
    EXPECT_TRUE(area.completed_paths.empty());
    EXPECT_EQ(area.download_path, "~/Media");
  });
}

// Completed paths come from a state file someone could have written.
TEST_F(ClearFiles, HostileCompletedPathsNeverDeleteTheWrongFolder) {
  const std::vector<std::vector<std::string>> hostile = {
      {home("Media/../Precious/x")},
      {home("Media/..")},
      {home("Media/.")},
      {home("Media")},
      {home("Media/..\\Precious")},
      {home("Media2/x")},
      {"/"},
      {""},
  };
  for (const auto& completed : hostile) {
    sandbox.write_file("Media/keep.mp3", "k");
    sandbox.write_file("Precious/p.txt", "p");
    sandbox.write_file("Media2/x/y", "y");
    set_area(home("Media"), completed);
    clear_files(*app);
    EXPECT_TRUE(sandbox.exists("Media/keep.mp3")) << completed[0];
    EXPECT_TRUE(sandbox.exists("Precious/p.txt")) << completed[0];
    EXPECT_TRUE(sandbox.exists("Media2/x/y")) << completed[0];
  }
}

TEST_F(ClearFiles, ALinkInPlaceOfTheStudioFolderIsNotFollowed) {
  sandbox.write_file("Precious/p.txt", "p");
  fs::create_directories(sandbox.path("Media"));
  fs::create_directory_symlink(sandbox.path("Precious"), sandbox.path("Media/studio"));
  set_area(home("Media"), {home("Media/studio/p.txt")});
  clear_files(*app);
  EXPECT_TRUE(sandbox.exists("Precious/p.txt"));
}

TEST_F(ClearFiles, WithoutACompletedPathInsideItDeletesNoFolder) {
  sandbox.write_file("Media/studio/a.mp3", "a");
  set_area(home("Media"), {});
  save_state(*app);
  clear_files(*app);
  EXPECT_TRUE(sandbox.exists("Media/studio/a.mp3"));
  EXPECT_FALSE(fs::exists(state_file_path(5)));
}

}  // namespace
}  // namespace orv
