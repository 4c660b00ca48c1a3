/*
 * Runs PathSet side by side with plain containers and compares the answers: a vector holds the
 * expected order and a std::set the expected members. An erase has to be made on the vector too
 * before the two are compared again. A second test covers empty and unusual paths.
 */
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

}  // namespace
}  // namespace orv
