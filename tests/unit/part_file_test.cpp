// The part file a transfer owns, and the marks that say a file at a part
// file's path is this core's partial.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <optional>
#include <string>

#include "download/part_marks.h"
#include "download/transfer_file.h"
#include "support/sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

PartFile claim(const std::string& path) {
  Result<std::optional<PartFile>> claimed = PartFile::try_claim(path);
  EXPECT_TRUE(claimed.ok()) << claimed.error();
  EXPECT_TRUE(claimed.ok() && claimed->has_value());
  return std::move(**claimed);
}

bool busy(const std::string& path) {
  Result<std::optional<PartFile>> claimed = PartFile::try_claim(path);
  EXPECT_TRUE(claimed.ok()) << claimed.error();
  return claimed.ok() && !claimed->has_value();
}

// One holder at a time, also for a second open of the same file in this
// process; a claim after the holder renamed the file into place gets a new,
// empty part file, never the finished one.
TEST(PartFile, IsHeldByOneTransferUntilItHasItsFinalName) {
  test::Sandbox sandbox;
  const std::string part = sandbox.path("a.mp4.part").string();
  const std::string final_path = sandbox.path("a.mp4").string();
  {
    PartFile first = claim(part);
    ASSERT_TRUE(first.write_all("first bytes").ok());
    EXPECT_TRUE(busy(part));
    ASSERT_TRUE(first.rename_to(final_path).ok());
    PartFile next = claim(part);
    EXPECT_EQ(next.size(), 0u);
    ASSERT_TRUE(next.write_all("other").ok());
  }
  EXPECT_EQ(sandbox.read_file("a.mp4"), "first bytes");
  EXPECT_EQ(sandbox.read_file("a.mp4.part"), "other");
  PartFile again = claim(part);
  EXPECT_EQ(again.size(), 5u);
  ASSERT_TRUE(again.start_over().ok());
  ASSERT_TRUE(again.write_all("x").ok());
  EXPECT_EQ(sandbox.read_file("a.mp4.part"), "x");
}

// A stranger at the part file's path is moved aside under a free name, and an
// empty file left by an attempt goes.
TEST(PartFile, MovesAStrangerAsideAndRemovesAnEmptyFile) {
  test::Sandbox sandbox;
  const std::string part = sandbox.path("b.pdf.part").string();
  sandbox.write_file("b.pdf.part", "someone's file");
  sandbox.write_file("b.pdf.part.__moved", "moved before");
  Result<std::string> moved = claim(part).move_aside_file();
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, part + ".__moved-2");
  EXPECT_EQ(sandbox.read_file("b.pdf.part.__moved-2"), "someone's file");
  EXPECT_EQ(sandbox.read_file("b.pdf.part.__moved"), "moved before");
  claim(part).remove();
  EXPECT_FALSE(sandbox.exists("b.pdf.part"));
}

// A mark counts only for the file it was written for: the same path holding
// another file (replaced by someone else) is not the partial any more.
TEST(PartMarks, NameTheirFileByPathAndIdentity) {
  test::Sandbox sandbox;
  const std::string part = sandbox.path("dl/c.mp3.part").string();
  std::filesystem::create_directories(sandbox.path("dl"));
  sandbox.write_file("dl/someone else's", "replaced");
  PartFile file = claim(part);
  ASSERT_TRUE(file.write_all("12345").ok());
  const FileIdentity id = file.identity();
  const PartMark mark{"c.mp3.part", id.device, id.inode, id.born_ns, "\"e1\""};
  ASSERT_TRUE(write_part_mark(part, mark));
  EXPECT_TRUE(fs::exists(sandbox.path("dl/.c.mp3.resume.part")));

  std::optional<PartMark> read = read_part_mark(part, id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->validator, "\"e1\"");
  EXPECT_TRUE(is_marked_part(part));
  FileIdentity other = id;
  other.inode += 1;
  EXPECT_FALSE(read_part_mark(part, other).has_value());

  // Forgetting a file that is not the mark's keeps the mark: after a rename
  // another transfer may have marked a new part file at the path.
  remove_part_mark(part, other);
  EXPECT_TRUE(fs::exists(part_mark_path(part)));

  file.remove();
  fs::rename(sandbox.path("dl/someone else's"), part);
  EXPECT_FALSE(is_marked_part(part));
  remove_part_mark(part, id);
  EXPECT_FALSE(fs::exists(part_mark_path(part)));
}

// Part files started by the version that kept the validator in an extended
// attribute are still recognised (where the file system keeps them).
TEST(PartFile, ReadsTheValidatorAnEarlierVersionKept) {
  test::Sandbox sandbox;
  const std::string part = sandbox.path("d.mp4.part").string();
  sandbox.write_file("d.mp4.part", "400 bytes or so");
  const std::string tag = "\"v1\"";
  const bool kept =
      ::setxattr(part.c_str(), "user.orvelle.validator", tag.data(), tag.size(), 0) == 0;
  PartFile file = claim(part);
  EXPECT_EQ(file.legacy_validator(), kept ? std::optional<std::string>(tag) : std::nullopt);
  ASSERT_TRUE(file.rename_to(sandbox.path("d.mp4").string()).ok());
  EXPECT_LT(::getxattr(sandbox.path("d.mp4").c_str(), "user.orvelle.validator", nullptr, 0), 0);
}

}  // namespace
}  // namespace orv
