// Comparing version texts such as "1.0.9" and "1.0.10".
#pragma once

#include <string_view>

namespace orv {

enum class VersionOrder { less, equal, greater };

// Compares the first three dot-separated numbers of `a` and `b`; a missing or
// unreadable part counts as 0 and parts after the third are ignored.
VersionOrder compare_versions(std::string_view a, std::string_view b);

}  // namespace orv
