// compare_versions must be a total order on version texts, or the update
// banner could claim both that a version is newer and that it is not.
// The input is up to three texts separated by newlines.
#include <array>
#include <string_view>

#include "fuzz_check.h"
#include "update/version.h"

namespace {

using orv::VersionOrder;

VersionOrder mirrored(VersionOrder order) {
  if (order == VersionOrder::less) return VersionOrder::greater;
  if (order == VersionOrder::greater) return VersionOrder::less;
  return VersionOrder::equal;
}

bool at_most(std::string_view a, std::string_view b) {
  return orv::compare_versions(a, b) != VersionOrder::greater;
}

std::array<std::string_view, 3> split_three(std::string_view text) {
  std::array<std::string_view, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t end = i + 1 < parts.size() ? text.find('\n') : std::string_view::npos;
    parts[i] = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [a, b, c] = split_three(orv::fuzz::as_text(data, size));
  for (std::string_view v : {a, b, c}) {
    ORV_FUZZ_CHECK(orv::compare_versions(v, v) == VersionOrder::equal);
  }
  ORV_FUZZ_CHECK(orv::compare_versions(a, b) == mirrored(orv::compare_versions(b, a)));
  ORV_FUZZ_CHECK(orv::compare_versions(b, c) == mirrored(orv::compare_versions(c, b)));
  if (at_most(a, b) && at_most(b, c)) ORV_FUZZ_CHECK(at_most(a, c));
  if (orv::compare_versions(a, b) == VersionOrder::equal) {
    ORV_FUZZ_CHECK(orv::compare_versions(a, c) == orv::compare_versions(b, c));
  }
  return 0;
}
