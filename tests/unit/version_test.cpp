#include "update/version.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(CompareVersions, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* latest;
    const char* current;
    VersionOrder expected;
  };
  const Case cases[] = {
      {"1.0.10", "1.0.9", VersionOrder::greater},  // numbers, not text
      {"1.1", "1.0.9", VersionOrder::greater},
      {"1.0", "1.0.0", VersionOrder::equal},
      {"1.0.9.5", "1.0.9", VersionOrder::equal},  // a fourth part is ignored
      {"v2.0.0", "1.0.9", VersionOrder::less},    // "v2" reads as 0
      {"1.0.10-beta", "1.0.9", VersionOrder::less},
      {"1.0.10-beta", "1.0.0", VersionOrder::equal},
      {"1..9", "1.0.9", VersionOrder::equal},
      {"+2.0.0", "1.9.9", VersionOrder::greater},
      {"-2.0.0", "0.0.1", VersionOrder::less},
      {"99999999999999999999.0.0", "0.0.0", VersionOrder::equal},  // too large: 0
      {"", "0.0.0", VersionOrder::equal},
      {"0.0.0", "1.0.9", VersionOrder::less},
      {" 1.0.0", "1.0.0", VersionOrder::less},  // nothing is trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(c.latest, c.current), c.expected) << c.latest << " vs " << c.current;
  }
}

}  // namespace
}  // namespace orv
