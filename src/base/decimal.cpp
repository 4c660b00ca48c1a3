/*
 * Removes one leading plus, then checks every character before converting, so "+42" gives 42 while
 * "++42" and "-1" give nullopt.
 */
#include "base/decimal.h"

#include <charconv>

namespace orv {

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  // 18446744073709551615 still fits; one more sets ec, giving nullopt.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace orv
