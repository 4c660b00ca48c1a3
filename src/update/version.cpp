/*
 * Orders version texts by their first three numbers, compared as integers from left to right, so
 * 1.0.10 comes after 1.0.9.
 */
#include "update/version.h"

#include <array>
#include <cstdint>

#include "base/decimal.h"

namespace orv {

namespace {

std::array<std::uint64_t, 3> leading_numbers(std::string_view version) {
  std::array<std::uint64_t, 3> numbers{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < numbers.size() && start <= version.size(); ++i) {
    std::size_t end = version.find('.', start);
    if (end == std::string_view::npos) end = version.size();
    numbers[i] = parse_decimal_u64(version.substr(start, end - start)).value_or(0);
    // For "1.2" the second part ends at 3, start becomes 4, past the size, and the loop stops with
    // the third number still 0.
    start = end + 1;
  }
  return numbers;
}

}  // namespace

VersionOrder compare_versions(std::string_view a, std::string_view b) {
  const auto left = leading_numbers(a);
  const auto right = leading_numbers(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] != right[i]) return left[i] > right[i] ? VersionOrder::greater : VersionOrder::less;
  }
  return VersionOrder::equal;
}

}  // namespace orv
