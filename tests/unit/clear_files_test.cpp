/*
 * Checks which files clearing a job deletes and what it must leave. The first test gives
 * clearable_paths a table of made-up paths; the others lay out files in a sandboxed HOME, fill the
 * download area to match, call clear_files and look at what remains. The area's folder setting,
 * completed paths and unfinished items decide what may go. Tests that expect the state file to
 * disappear call save_state first, as the check would otherwise prove nothing.
 */
#include "download/clear_files.h"

#include <gtest/gtest.h>

#include "download/part_marks.h"
#include "download/queue_controls.h"
#include "download/state_file.h"
#include "support/fake_shell.h"
#include "support/queue_items.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct PathsCase {
  const char* what;
  std::optional<std::string> download_folder;
  std::vector<std::string> completed;
  // Final paths, not part file names: "/m/Media/s/b.mp3" stands for two candidates, "b.mp3.part"
  // and ".b.mp3.resume.part" in the same folder.
  std::vector<std::string> unfinished;
  // Compared in order as well: the paths come back sorted and without duplicates, completed ones
  // and partials mixed.
  std::vector<std::string> expected;
};

// Paths are normalized before they are compared. The folder "/m/Media/.." becomes "/m", so
// "/m/x/a" lies inside it, while "/m/Media/../x/a" becomes "/m/x/a" and falls outside "/m/Media".
// In the last row what lies below the two backup folders is kept, but a completed file that merely
// bears such a name directly in the studio's folder may go.
TEST(ClearablePaths, KeepsOnlyTheJobsFilesStrictlyInsideTheDownloadFolder) {
  const PathsCase cases[] = {
      {"completed and partial",
       "/m/Media",
       {"/m/Media/s/a.mp3"},
       {"/m/Media/s/b.mp3"},
       {"/m/Media/s/.b.mp3.resume.part", "/m/Media/s/a.mp3", "/m/Media/s/b.mp3.part"}},
      {"trailing slash, doubled and dot components",
       "/m/Media/",
       {"/m/Media//s/./a.mp3"},
       {},
       {"/m/Media/s/a.mp3"}},
      {"a file directly in the folder", "/m/Media", {"/m/Media/a.mp3"}, {}, {"/m/Media/a.mp3"}},
      {"no folder setting", std::nullopt, {"/m/Media/s/a"}, {"/m/Media/s/b"}, {}},
      {"empty folder setting", "", {"/m/Media/s/a"}, {}, {}},
      {"sibling with the same prefix", "/m/Media", {"/m/Media2/s/a.mp3"}, {"/m/Media2/b"}, {}},
      {"outside", "/m/Media", {"/other/s/a"}, {}, {}},
      {"the folder itself", "/m/Media", {"/m/Media", "/m/Media/."}, {}, {}},
      {"climbs out", "/m/Media", {"/m/Media/../x/a", "/m/Media/s/../.."}, {"/m/Media/../y"}, {}},
      {"what stood in the way", "/m/Media", {"/m/Media/s/a.__moved"}, {}, {}},
      {"what stood in the way, moved aside again", "/m/Media", {"/m/Media/s/a.__moved-2"}, {}, {}},
      {"empty paths", "/m/Media", {""}, {""}, {}},
      {"the root", "/m/Media", {"/"}, {}, {}},
      {"download folder climbs", "/m/Media/..", {"/m/x/a"}, {}, {"/m/x/a"}},
      {"listed twice", "/m/Media", {"/m/Media/s/a", "/m/Media/s//a"}, {}, {"/m/Media/s/a"}},
      {"the studio's receipts and kept versions",
       "/m/Media",
       {"/m/Media/s/Backup receipts/r.json", "/m/Media/s/Previous versions/d/a.mp3",
        "/m/Media/s/Backup receipts"},
       {"/m/Media/s/Previous versions/b"},
       {"/m/Media/s/Backup receipts"}},
  };
  for (const PathsCase& c : cases) {
    EXPECT_EQ(clearable_paths(c.download_folder, c.completed, c.unfinished), c.expected) << c.what;
  }
}

class ClearFiles : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  // The queue is replaced, but completed paths are added to those already there, so a test that
  // calls this twice relies on clear_files having emptied the area in between.
  void set_area(const std::string& download_path, std::vector<std::string> completed,
                std::vector<DownloadItem> queue = {}) {
    app->download_area.with([&](DownloadManagerState& area) {
      area.studio_id = 5;
      area.download_path = download_path;
      for (const std::string& path : completed) area.completed_paths.insert(path);
      area.queue.assign(queue.begin(), queue.end());
    });
  }
  // An absolute path in the sandbox's home; with "" it is the home folder itself, with a trailing
  // slash.
  std::string home(const std::string& relative) const { return sandbox.path(relative).string(); }
  test::TestCore core{paths};
  // Must be declared after `core`, from which it is initialized.
  std::shared_ptr<AppState> app = core.ctx.state;
};

TEST_F(ClearFiles, DeletesExactlyTheJobsFilesAndTheFoldersLeftEmpty) {
  // Posting mode spreads a studio over playlist folders: every one is cleared.
  sandbox.write_file("Media/studio/Talks/1/a.mp3", "a");
  sandbox.write_file("Media/studio/Talks/1/artwork/a.jpg", "a");
  sandbox.write_file("Media/studio/Songs/2/b.mp3", "b");
  sandbox.write_file("Media/studio/Songs/2/c.mp3.part", "c");  // queued, partly fetched
  sandbox.write_file("Media/studio/Songs/3/d.pdf.part", "d");  // failed for good
  sandbox.write_file("Media/studio/Songs/2/notes.txt", "the user's own");
  sandbox.write_file("Media/studio/Songs/2/b.mp3.__moved", "stood in the way");
  sandbox.write_file("Media/other/e.mp3", "e");
  set_area("~/Media",
           {home("Media/studio/Talks/1/a.mp3"), home("Media/studio/Talks/1/artwork/a.jpg"),
            home("Media/studio/Songs/2/b.mp3")},
           {test::queue_item("c", item_status::kQueued, home("Media/studio/Songs/2"))});
  // queue_item would name the file "d.mp3"; the name is changed so that the item leads to
  // "d.pdf.part". Failed items are a list of their own, and their partials must be found as well.
  app->download_area.with([&](DownloadManagerState& area) {
    DownloadItem failed = test::queue_item("d", item_status::kFailed, home("Media/studio/Songs/3"));
    failed.filename = "d.pdf";
    area.failed.push_back(failed);
  });
  // Puts the state file on disk, so that its absence at the end shows that clear_files removed it.
  save_state(*app, paths, log);
  // The part file's mark goes with it.
  const std::string part = home("Media/studio/Songs/2/c.mp3.part");
  // A mark records the device, inode and birth time of its part file, so these are read from the
  // file written above.
  const std::optional<FileIdentity> file = identity_of(part);
  ASSERT_TRUE(file.has_value()) << part;
  ASSERT_TRUE(write_part_mark(
      part, PartMark{"c.mp3.part", file->device, file->inode, file->born_ns, "\"e\""}));

  clear_files(*app, paths);
  EXPECT_FALSE(fs::exists(part_mark_path(part)));
  // Folders are removed upwards as they become empty: "artwork", then "1", then "Talks". "Songs/2"
  // stays because the notes and the moved file are still in it.
  EXPECT_FALSE(sandbox.exists("Media/studio/Talks"));
  EXPECT_FALSE(sandbox.exists("Media/studio/Songs/3"));
  EXPECT_FALSE(sandbox.exists("Media/studio/Songs/2/b.mp3"));
  EXPECT_FALSE(sandbox.exists("Media/studio/Songs/2/c.mp3.part"));
  EXPECT_EQ(sandbox.read_file("Media/studio/Songs/2/notes.txt"), "the user's own");
  EXPECT_EQ(sandbox.read_file("Media/studio/Songs/2/b.mp3.__moved"), "stood in the way");
  EXPECT_TRUE(sandbox.exists("Media/other/e.mp3"));
  EXPECT_FALSE(fs::exists(state_file_path(paths, 5)));
  // The job's lists are emptied, but the folder setting survives just as it was entered, with its
  // "~".
  app->download_area.with([](const DownloadManagerState& area) {
    EXPECT_TRUE(area.queue.empty() && area.failed.empty() && area.completed_paths.empty());
    EXPECT_EQ(area.download_path, "~/Media");
  });
}

TEST_F(ClearFiles, NeverDeletesTheDownloadFolderNorUnrelatedFoldersAfterTheSettingChanged) {
  // Downloaded into ~/Media, then the folder setting became the home folder.
  sandbox.write_file("Media/harbor/a.mp3", "a");
  sandbox.write_file("Media/Holiday/photo.jpg", "the user's own");
  sandbox.write_file("Music/song.mp3", "the user's own");
  // The setting is now wider than the folder downloaded into, so "Media" is an ordinary folder
  // below it and could be removed if empty. "Holiday" keeps it there, and "harbor", left empty,
  // goes.
  set_area(home(""), {home("Media/harbor/a.mp3")});
  clear_files(*app, paths);
  EXPECT_FALSE(sandbox.exists("Media/harbor"));
  EXPECT_TRUE(sandbox.exists("Media/Holiday/photo.jpg"));
  EXPECT_TRUE(sandbox.exists("Music/song.mp3"));
  EXPECT_TRUE(fs::is_directory(sandbox.home()));

  // The folder itself stays even when the job's files were all it held.
  sandbox.write_file("Only/a.mp3", "a");
  // Removal of empty folders stops below the folder setting, even though nothing is left in it
  // here.
  set_area(home("Only"), {home("Only/a.mp3")});
  clear_files(*app, paths);
  EXPECT_FALSE(sandbox.exists("Only/a.mp3"));
  EXPECT_TRUE(fs::is_directory(sandbox.path("Only")));
}

TEST_F(ClearFiles, APartialOfAnItemTheCancelDroppedIsDeletedToo) {
  sandbox.write_file("Media/s/a.mp3.part", "a");
  sandbox.write_file("Media/s/b.mp3.part", "b");
  set_area(home("Media"), {},
           {test::queue_item("a", item_status::kQueued, home("Media/s")),
            test::queue_item("b", item_status::kQueued, home("Media/s"))});
  // Has to run before the clearing: the partials must still be found after the cancel has dropped
  // their items.
  cancel_all(core.ctx);
  clear_files(*app, paths);
  EXPECT_FALSE(sandbox.exists("Media/s"));
  EXPECT_TRUE(fs::is_directory(sandbox.path("Media")));
}

// Completed paths come from a state file someone could have written.
TEST_F(ClearFiles, HostileCompletedPathsNeverDeleteTheWrongFile) {
  // These try climbing out, the folder itself, a neighbour whose name starts alike, a file moved
  // aside, the root and an empty path. A backslash is an ordinary character in a Linux file name,
  // so "..\Precious" does not climb.
  const std::vector<std::vector<std::string>> hostile = {
      {home("Media/../Precious/p.txt")},
      {home("Media/..")},
      {home("Media/.")},
      {home("Media")},
      {home("Media/..\\Precious")},
      {home("Media2/x/y")},
      {home("Media/s/keep.mp3.__moved")},
      {"/"},
      {""},
  };
  for (const auto& completed : hostile) {
    // Written anew in each round, so that a file lost to one path does not make the rounds after
    // it fail too.
    sandbox.write_file("Media/keep.mp3", "k");
    sandbox.write_file("Media/s/keep.mp3.__moved", "m");
    sandbox.write_file("Precious/p.txt", "p");
    sandbox.write_file("Media2/x/y", "y");
    set_area(home("Media"), completed);
    clear_files(*app, paths);
    EXPECT_TRUE(sandbox.exists("Media/keep.mp3")) << completed[0];
    EXPECT_TRUE(sandbox.exists("Media/s/keep.mp3.__moved")) << completed[0];
    EXPECT_TRUE(sandbox.exists("Precious/p.txt")) << completed[0];
    EXPECT_TRUE(sandbox.exists("Media2/x/y")) << completed[0];
  }
}

// By its text "Media/linked/p.txt" lies inside the download folder, but on disk it is
// "Precious/p.txt", so comparing paths alone would not protect it. For the link at a completed
// path only the target's survival is checked, not whether the link itself goes.
TEST_F(ClearFiles, NoLinkIsFollowed) {
  sandbox.write_file("Precious/p.txt", "p");
  sandbox.write_file("Precious/q.txt", "q");
  fs::create_directories(sandbox.path("Media/studio"));
  // A link in place of a folder on the way, and a link at a completed path.
  fs::create_directory_symlink(sandbox.path("Precious"), sandbox.path("Media/linked"));
  fs::create_symlink(sandbox.path("Precious/q.txt"), sandbox.path("Media/studio/q.txt"));
  set_area(home("Media"), {home("Media/linked/p.txt"), home("Media/studio/q.txt")});
  clear_files(*app, paths);
  EXPECT_TRUE(sandbox.exists("Precious/p.txt"));
  EXPECT_TRUE(sandbox.exists("Precious/q.txt"));
  EXPECT_TRUE(fs::is_symlink(sandbox.path("Media/linked")));
}

TEST_F(ClearFiles, WithoutAFolderSettingOnlyTheStateGoes) {
  sandbox.write_file("Media/studio/a.mp3", "a");
  // Filled by hand because set_area would also give a folder. Without one no completed path
  // qualifies for deletion, yet the state file is still removed.
  app->download_area.with([&](DownloadManagerState& area) {
    area.studio_id = 5;
    area.completed_paths.insert(home("Media/studio/a.mp3"));
  });
  save_state(*app, paths, log);
  clear_files(*app, paths);
  EXPECT_TRUE(sandbox.exists("Media/studio/a.mp3"));
  EXPECT_FALSE(fs::exists(state_file_path(paths, 5)));
}

}  // namespace
}  // namespace orv
