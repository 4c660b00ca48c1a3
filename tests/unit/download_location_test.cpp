/*
 * Checks what the user is told about a download folder before a job uses it, and that choosing one
 * is saved. A recursive count gives files and bytes, and the path check builds on it: it expands
 * "~", turns the studio's slug into a folder name, and counts only inside that folder. The tests
 * lay out small files of known length in a sandbox, so each expected total can be added up by
 * hand. The path check is compared as whole JSON text, so a new or renamed key breaks these tests
 * too.
 */
#include "download/download_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "download/queue_status.h"
#include "download/state_file.h"
#include "support/file_modes.h"
#include "support/recording_log.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class FolderPreview : public test::SandboxTest {
 protected:
  test::RecordingLog log;
  // Every kind of entry the count must tell apart: a plain file, a partial one, one in a subfolder
  // and a hidden one.
  void make_studio_folder() {
    sandbox.write_file("Media/studio/a.mp3", std::string(1000, 'a'));
    sandbox.write_file("Media/studio/b.mp3.part", "partial");
    sandbox.write_file("Media/studio/sub/c.pdf", std::string(200, 'c'));
    sandbox.write_file("Media/studio/.hidden", "h");
  }
  std::string media() const { return sandbox.path("Media").string(); }
};

TEST_F(FolderPreview, CountsFilesButNotPartialOnesAndSumsTheirSizes) {
  make_studio_folder();
  // 1000 + 200 + 1 bytes in three files: the hidden file counts, the 7 bytes of the .part file do
  // not.
  EXPECT_EQ(count_files_recursive(sandbox.path("Media/studio")), (FileCount{3, 1201}));
  EXPECT_EQ(count_files_recursive(sandbox.path("missing")), (FileCount{0, 0}));
}

TEST_F(FolderPreview, SkipsNamesThatAreNotUtf8AndCountsBrokenLinksWithoutSize) {
  sandbox.write_file("Media/s/ok.mp3", "12345");
  // The byte 0xff cannot occur in UTF-8, so this name could not be passed on as JSON text. Its 3
  // bytes stay out of the total.
  sandbox.write_file("Media/s/bad\xff.mp3", "123");
  fs::create_symlink(sandbox.path("nowhere"), sandbox.path("Media/s/broken"));
  // ok.mp3 gives one file and 5 bytes; the broken link adds a second file and no bytes.
  EXPECT_EQ(count_files_recursive(sandbox.path("Media/s")), (FileCount{2, 5}));
}

TEST_F(FolderPreview, FollowsLinksToFoldersButNotAroundALoop) {
  sandbox.write_file("Media/s/a.mp3", "123");
  sandbox.write_file("Other/b.mp3", "45");
  fs::create_directory_symlink(sandbox.path("Other"), sandbox.path("Media/s/linked"));
  fs::create_directory_symlink(sandbox.path("Media/s"), sandbox.path("Media/s/loop"));
  // 3 bytes from a.mp3 and 2 through "linked". The "loop" link leads back to the folder being
  // counted; following it would count a.mp3 again, or never end.
  EXPECT_EQ(count_files_recursive(sandbox.path("Media/s")), (FileCount{2, 5}));
}

TEST_F(FolderPreview, AnswersWhatTheFolderAndItsStudioFolderHold) {
  make_studio_folder();
  sandbox.write_file("plain-file", "x");
  struct Case {
    std::string path, studio_url, expected;
  };
  const Case cases[] = {
      {media(), "studio",
       R"({"exists":true,"file_count":3,"file_in_the_way":null,"folder_name":"studio","studio_folder_exists":true,"total_bytes":1201})"},
      {"~/Media", "studio",
       R"({"exists":true,"file_count":3,"file_in_the_way":null,"folder_name":"studio","studio_folder_exists":true,"total_bytes":1201})"},
      {media(), "",
       R"({"exists":true,"file_count":0,"file_in_the_way":null,"folder_name":null,"studio_folder_exists":false,"total_bytes":0})"},
      {media(), "other",
       R"({"exists":true,"file_count":0,"file_in_the_way":null,"folder_name":"other","studio_folder_exists":false,"total_bytes":0})"},
      {sandbox.path("missing").string(), "studio",
       R"({"exists":false,"file_count":0,"file_in_the_way":null,"folder_name":"studio","studio_folder_exists":false,"total_bytes":0})"},
      // A file at the folder, or on the way to it, is the user's: named, not counted.
      {sandbox.path("plain-file").string(), "studio",
       R"({"exists":true,"file_count":0,"file_in_the_way":")" +
           sandbox.path("plain-file").string() +
           R"(","folder_name":"studio","studio_folder_exists":false,"total_bytes":0})"},
      {"~/plain-file/sub", "studio",
       R"({"exists":false,"file_count":0,"file_in_the_way":")" +
           sandbox.path("plain-file").string() +
           R"(","folder_name":"studio","studio_folder_exists":false,"total_bytes":0})"},
      {"~", "studio",  // the home folder, as a job would use it
       R"({"exists":true,"file_count":0,"file_in_the_way":null,"folder_name":"studio","studio_folder_exists":false,"total_bytes":0})"},
  };
  for (const Case& c : cases) {
    // dump() writes the keys in alphabetical order, so the expected texts must list them that way.
    EXPECT_EQ(to_json(check_download_path(c.path, c.studio_url, paths.home)).dump(), c.expected)
        << c.path;
  }
  // Without a home folder, "~/Media" names no folder (not "./~/Media").
  EXPECT_FALSE(check_download_path("~/Media", "studio", std::nullopt).exists);
}

// The count looks where a download job puts the studio's files: the slug made
// safe as file names are, never a folder the raw slug would climb to.
TEST_F(FolderPreview, CountsTheFolderTheJobFillsNotTheRawSlug) {
  sandbox.write_file("Media/Youth_Kids/a.mp3", "123");
  sandbox.write_file("Media/.._up/b.mp3", "45");
  // The bait: if "../up" were joined to the folder as it stands, the count would find these 4
  // bytes instead of the 2 in ".._up".
  sandbox.write_file("up/c.mp3", "6789");
  const std::pair<std::string, std::string> cases[] = {
      {"Youth / Kids",
       R"({"exists":true,"file_count":1,"file_in_the_way":null,"folder_name":"Youth_Kids","studio_folder_exists":true,"total_bytes":3})"},
      {"../up",
       R"({"exists":true,"file_count":1,"file_in_the_way":null,"folder_name":".._up","studio_folder_exists":true,"total_bytes":2})"},
      {"..",
       R"({"exists":true,"file_count":0,"file_in_the_way":null,"folder_name":"_","studio_folder_exists":false,"total_bytes":0})"},
  };
  for (const auto& [slug, expected] : cases) {
    EXPECT_EQ(to_json(check_download_path(media(), slug, paths.home)).dump(), expected) << slug;
  }
}

TEST_F(FolderPreview, AStudioFolderThatCannotBeListedCountsNothing) {
  make_studio_folder();
  fs::permissions(sandbox.path("Media/studio"), fs::perms::none);
  // The check runs inside the lambda so that the modes guard ends with it, before the permissions
  // are put back.
  DownloadPathCheck check = [&] {
    test::ModesBindThisThread modes;
    return check_download_path(media(), "studio", paths.home);
  }();
  // Restored before the expectations, so the folder can be listed again whatever they find.
  fs::permissions(sandbox.path("Media/studio"), fs::perms::owner_all);
  EXPECT_TRUE(check.studio_folder_exists);
  EXPECT_EQ(check.file_count, 0u);
}

TEST_F(FolderPreview, SettingThePathStoresTheTextAsTypedAndSaves) {
  AppState state;
  // The studio id picks the state file, which is read back below for studio 3.
  state.download_area.with([](DownloadManagerState& area) { area.studio_id = 3; });
  // The "~" must come back unexpanded, and empty text must replace the earlier path, not be
  // ignored.
  for (const std::string typed : {"~/Downloads/Orvelle", ""}) {
    set_download_path(state, paths, log, typed);
    EXPECT_EQ(get_queue_status(state).download_path, typed);
    EXPECT_NE(
        test::read_text(state_file_path(paths, 3)).find("\"download_path\": \"" + typed + "\""),
        std::string::npos);
  }
}

}  // namespace
}  // namespace orv
