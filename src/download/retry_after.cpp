/*
 * Turns a Retry-After value into a capped wait, trying a plain number first and a date second. For
 * a date, http_date_ms splits the text into tokens and hands them in order to DateParts, which
 * tells each by its shape, so one path reads all three layouts. Only a complete set of parts
 * becomes a moment.
 */
#include "download/retry_after.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<std::uint64_t> digits_of(std::string_view text) {
  // Eighteen digits always fit in 64 bits. Signs, fractions and trailing text fail the check
  // below.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Empty pieces are dropped, so the double space in "Nov  6" yields no blank token.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of that year from 0: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 in this count, so that date gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct DateParts {
  std::optional<std::uint64_t> day, month, year, hour, minute, second;

  // Tokens of no known shape, such as the weekday or "GMT", are ignored.
  void take(std::string_view token) {
    if (token.find(':') != std::string_view::npos) {
      const std::vector<std::string_view> hms = split(token, ":");
      if (hms.size() != 3) return;
      hour = digits_of(hms[0]);
      minute = digits_of(hms[1]);
      second = digits_of(hms[2]);
    } else if (token.find('-') != std::string_view::npos) {
      // The pieces hold no dash, so this recurses only once.
      for (std::string_view piece : split(token, "-")) take(piece);
    } else if (auto month_at = std::ranges::find(kMonths, token); month_at != kMonths.end()) {
      month = static_cast<std::uint64_t>(month_at - kMonths.begin()) + 1;
    } else if (auto number = digits_of(token)) {
      // Order matters: in "06-Nov-94" the first short number is the day, the second the year,
      // 1994.
      if (token.size() <= 2 && !day) {
        day = number;
      } else if (token.size() == 2) {
        year = *number < 70 ? 2000 + *number : 1900 + *number;  // two-digit years of RFC 850
      } else if (token.size() == 4) {
        year = number;
      }
    }
  }

  std::optional<std::uint64_t> moment_ms() const {
    if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
    // Second 60 is a leap second.
    if (*day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const std::int64_t days =
        days_from_civil(static_cast<std::int64_t>(*year), static_cast<unsigned>(*month),
                        static_cast<unsigned>(*day));
    // The result is unsigned, so dates before 1970 are refused.
    if (days < 0) return std::nullopt;
    const auto seconds =
        static_cast<std::uint64_t>(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
    return seconds * 1000;
  }
};

}  // namespace

std::optional<std::uint64_t> http_date_ms(std::string_view text) {
  DateParts parts;
  const std::vector<std::string_view> tokens = split(trimmed(text), " ,");
  // The dashed form is the shortest, with exactly four tokens.
  if (tokens.size() < 4) return std::nullopt;
  for (std::string_view token : tokens) parts.take(token);
  return parts.moment_ms();
}

std::optional<std::uint64_t> retry_after_ms(std::string_view value, std::uint64_t now_unix_ms,
                                            std::uint64_t cap_ms) {
  value = trimmed(value);
  if (auto seconds = digits_of(value)) {
    // Compared before multiplying, which could overflow: with a cap of 2500, 3 seconds gives 2500
    // and 2 gives 2000.
    return *seconds >= cap_ms / 1000 + 1 ? cap_ms : std::min(*seconds * 1000, cap_ms);
  }
  std::optional<std::uint64_t> at = http_date_ms(value);
  if (!at) return std::nullopt;
  // A past date is caught first, since the unsigned subtraction would wrap.
  return *at <= now_unix_ms ? 0 : std::min(*at - now_unix_ms, cap_ms);
}

}  // namespace orv
