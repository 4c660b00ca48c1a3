/*
 * Formats millisecond timestamps as UTC text; the three public functions differ only in the
 * strftime pattern they hand to one helper.
 */
#include "backup/utc_text.h"

#include <ctime>

namespace orv {
namespace {

std::string formatted(std::uint64_t wall_ms, const char* format) {
  // The division drops the rest of a second: 1999 ms falls in second 1.
  const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  // With a four-digit year the longest pattern, the ISO one, needs 20 characters and the closing
  // null.
  char text[32] = {};
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

}  // namespace

std::string utc_date(std::uint64_t wall_ms) {
  return formatted(wall_ms, "%Y-%m-%d");
}

std::string utc_date_time(std::uint64_t wall_ms) {
  return formatted(wall_ms, "%Y-%m-%d %H-%M-%S");
}

std::string utc_iso(std::uint64_t wall_ms) {
  return formatted(wall_ms, "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace orv
