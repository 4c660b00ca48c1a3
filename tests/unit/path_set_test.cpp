#include "model/path_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

std::vector<std::string> paths_of(const PathSet& set) {
  return {set.begin(), set.end()};
}

// Inserts, repeats and lookups over several blocks, mirrored on a vector in
// order of arrival and a set for membership.
TEST(PathSet, KeepsEachPathOnceInOrderOfArrival) {
  std::mt19937_64 random(42);
  PathSet set;
  std::vector<std::string> order;
  std::set<std::string> members;
  for (int step = 0; step < 5000; ++step) {
    const auto n = random() % 3000;
    // Five numbers share a folder, and multiples of 7 end in a zero byte and an x. The explicit
    // length 2 keeps bytes that a plain C string would cut off: n = 14 gives Posting 2, file 14,
    // NUL, x.
    std::string path = "/home/ana/Downloads/Orvelle/Studio/Posting " + std::to_string(n / 5) +
                       "/file " + std::to_string(n) + (n % 7 == 0 ? std::string("\0x", 2) : "");
    const bool fresh = members.insert(path).second;
    if (fresh) order.push_back(path);
    ASSERT_EQ(set.insert(path), fresh) << path;
    ASSERT_TRUE(set.contains(path));
    ASSERT_EQ(set.contains(path + "/"), members.contains(path + "/"));
  }
  EXPECT_EQ(set.size(), members.size());
  EXPECT_EQ(paths_of(set), order);
  for (const std::string& path : order) ASSERT_EQ(set.count(path), 1u) << path;

  // Looks at the last byte: '5' is 53 and goes, while the 'x' (120) after a NUL stays.
  auto odd = [](const std::string& path) { return path.back() % 2 == 1; };
  const std::size_t before = order.size();
  std::erase_if(order, odd);
  EXPECT_EQ(set.erase_if(odd), before - order.size());
  EXPECT_EQ(paths_of(set), order);
  for (const std::string& path : order) ASSERT_TRUE(set.contains(path));
  EXPECT_FALSE(set.insert(order.front()));

  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(order.front()));
  EXPECT_TRUE(set.insert(order.front()));
}

TEST(PathSet, EmptyAndOddPathsAreMembersLikeAnyOther) {
  PathSet set = {"", "a", "", "é/ü", std::string_view("\0", 1)};
  EXPECT_EQ(paths_of(set), (std::vector<std::string>{"", "a", "é/ü", std::string("\0", 1)}));
  EXPECT_TRUE(set.contains(""));
  EXPECT_FALSE(set.contains("b"));
}

// A note rides with its path through packing, iteration and erase_if, and a
// path given again with another note takes the new one.
TEST(PathSet, EachPathKeepsItsNewestNote) {
  PathSet set;
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(
        set.insert("/d/file " + std::to_string(i), i % 3 == 0 ? "" : "v-" + std::to_string(i)));
  }
  EXPECT_EQ(set.note_of("/d/file 3"), "");
  EXPECT_EQ(set.note_of("/d/file 4"), "v-4");
  EXPECT_EQ(set.note_of("/d/file 600"), std::nullopt);
  EXPECT_FALSE(set.insert("/d/file 4", "v-9"));    // packed in a block by now
  EXPECT_FALSE(set.insert("/d/file 599", "v-1"));  // still in the tail
  EXPECT_EQ(set.note_of("/d/file 4"), "v-9");
  EXPECT_EQ(set.note_of("/d/file 599"), "v-1");

  set.erase_if([](const std::string& path) { return path.ends_with("0"); });
  std::vector<std::string> notes;
  for (auto it = set.begin(); it != set.end(); ++it) {
    if (*it == "/d/file 4" || *it == "/d/file 599" || *it == "/d/file 5")
      notes.push_back(it.note());
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"v-9", "v-5", "v-1"}));
  EXPECT_EQ(set.note_of("/d/file 4"), "v-9");
  EXPECT_EQ(set.note_of("/d/file 10"), std::nullopt);
}

// A validator rides beside the note: kept when a path is given again without
// one, replaced when given, through packing, iteration and erase_if.
TEST(PathSet, EachPathKeepsItsValidatorUntilGivenAnother) {
  PathSet set;
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    set.insert("/d/" + n, "v-" + n, i % 2 == 0 ? "\"e-" + n + "\"" : "");
  }
  EXPECT_EQ(set.validator_of("/d/4"), "\"e-4\"");
  EXPECT_EQ(set.validator_of("/d/5"), "");
  EXPECT_EQ(set.validator_of("/d/600"), std::nullopt);
  set.insert("/d/4", "v-4");                          // no validator given: kept
  set.insert("/d/6", "v-6", "");                      // the new download came without one
  set.insert("/d/599", "v-599", "Tue, 02 Jan 2024");  // still in the tail
  EXPECT_EQ(set.validator_of("/d/4"), "\"e-4\"");
  EXPECT_EQ(set.validator_of("/d/6"), "");
  EXPECT_EQ(set.note_of("/d/6"), "v-6");

  set.erase_if([](const std::string& path) { return path.ends_with("0"); });
  std::vector<std::string> validators;
  for (auto it = set.begin(); it != set.end(); ++it) {
    if (*it == "/d/4" || *it == "/d/6" || *it == "/d/599") validators.push_back(it.validator());
  }
  EXPECT_EQ(validators, (std::vector<std::string>{"\"e-4\"", "", "Tue, 02 Jan 2024"}));
}

}  // namespace
}  // namespace orv
