// The pure rules of a verification and a repair: an entry's state from the
// disk and the service's answer, and where a replaced file is kept.
#include <gtest/gtest.h>

#include "backup/entry_check.h"
#include "backup/previous_versions.h"
#include "backup/utc_text.h"
#include "catalog/backup_folders.h"

namespace orv {
namespace {

// Each look is judged by itself, with no file on disk. The finished file's flag and size come
// first; the second pair, a partial's, counts only when there is no finished file.
TEST(EntryCheck, TheDiskDecidesAllButAChangeOnTheService) {
  struct Case {
    std::uint64_t catalog_size;
    DiskLook look;
    EntryState state;
  };
  const Case cases[] = {
      {100, {true, 100, false, 0}, EntryState::in_backup},
      {100, {true, 99, false, 0}, EntryState::different_size},
      {100, {true, 101, false, 0}, EntryState::different_size},
      {0, {true, 5, false, 0}, EntryState::in_backup},  // no size known: any file
      {100, {false, 0, false, 0}, EntryState::missing},
      {100, {false, 0, true, 40}, EntryState::partial},
      {100, {true, 100, true, 40}, EntryState::in_backup},  // a finished file beats its partial
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_with_disk(c.catalog_size, c.look), c.state)
        << c.catalog_size << " " << c.look.file << " " << c.look.size;
  }
}

// The kept validator picks the header it is compared with: a quoted tag is held against ETag, a
// date against Last-Modified. The length is held against 100 in each row, so the last one counts
// as changed by 101 alone, its tag being equal. A head without a length says nothing about size.
TEST(EntryCheck, AChangeIsAnotherValidatorOfTheKeptKindOrAnotherLength) {
  auto head = [](std::vector<std::pair<std::string, std::string>> headers,
                 std::optional<std::uint64_t> length = std::nullopt) {
    HttpResponse response;
    response.status = 200;
    response.headers = std::move(headers);
    response.content_length = length;
    return response;
  };
  const std::string tag = "\"e-1\"";
  const std::string date = "Tue, 02 Jan 2024 03:04:05 GMT";
  struct Case {
    HttpResponse head;
    std::string kept;
    bool changed;
  };
  const Case cases[] = {
      {head({{"ETag", tag}}, 100), tag, false},
      {head({{"ETag", "\"e-2\""}}), tag, true},
      {head({{"Last-Modified", "Wed, 03 Jan 2024 00:00:00 GMT"}}), tag, false},  // not its kind
      {head({{"ETag", "\"e-2\""}, {"Last-Modified", date}}), date, false},
      {head({{"Last-Modified", "Wed, 03 Jan 2024 00:00:00 GMT"}}), date, true},
      {head({}), tag, false},  // the service says nothing either way
      {head({{"ETag", tag}}, 101), tag, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(changed_on_service(c.head, c.kept, 100), c.changed) << c.kept;
  }
}

TEST(PreviousVersions, AKeptFileKeepsItsPathInTheStudioFolderUnderItsDay) {
  EXPECT_EQ(previous_version_path("/dl/studio", "/dl/studio/Tour/a.mp4", "2027-01-03"),
            "/dl/studio/Previous versions/2027-01-03/Tour/a.mp4");
  // The days are UTC, and the 406 ms left over are dropped. The time is written with dashes, not
  // colons.
  EXPECT_EQ(utc_date(1799006700406), "2027-01-03");
  EXPECT_EQ(utc_date_time(1799006700406), "2027-01-03 20-05-00");
  struct Case {
    const char* path;
    const char* numbered;
  };
  // The number goes before the last extension only, so "a.tar.gz" becomes "a.tar (2).gz", and a
  // leading dot starts no extension.
  const Case cases[] = {
      {"/k/Tour/a.mp4", "/k/Tour/a (2).mp4"}, {"/k/Tour/notes", "/k/Tour/notes (2)"},
      {"/k/v1.0/notes", "/k/v1.0/notes (2)"},  // a dot in a folder is no extension
      {"/k/.hidden", "/k/.hidden (2)"},       {"/k/a.tar.gz", "/k/a.tar (2).gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_path(c.path, 2), c.numbered);
}

// Paths are matched by whole components: "/dlx" begins with the text "/dl" but is not below it, so
// the answer is empty, as for a path elsewhere. The backup folders' names must match exactly,
// space included.
TEST(BackupFolders, TheStudioFolderOfAPathIsItsFirstFolderBelowTheRoot) {
  EXPECT_EQ(studio_folder_of("/dl", "/dl/studio/Tour/a.mp4"), "/dl/studio");
  EXPECT_EQ(studio_folder_of("/dl", "/other/studio/a.mp4"), "");
  EXPECT_EQ(studio_folder_of("/dl", "/dlx/studio/a.mp4"), "");
  EXPECT_TRUE(is_backup_folder("Backup receipts"));
  EXPECT_TRUE(is_backup_folder("Previous versions"));
  EXPECT_FALSE(is_backup_folder("Backup_receipts"));
}

}  // namespace
}  // namespace orv
