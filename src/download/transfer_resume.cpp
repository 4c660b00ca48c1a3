/*
 * Decides whether bytes already on disk may be joined to a server's new answer. validator_of picks
 * the header value that identifies the file, screened by usable_validator; range_continues later
 * holds an answer's Content-Range and validator against the offset, the size and that kept value.
 * The functions keep no state, and malformed headers end in nullopt or false, not in an error.
 */
#include "download/transfer_resume.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace orv {
namespace {

// The size check stops a lone quote from serving as both ends and keeps size() - 2 from wrapping.
bool is_entity_tag(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
         text.substr(1, text.size() - 2).find('"') == std::string_view::npos;
}

// from_chars reports values beyond 2^64-1 as errors; comparing `end` rejects leftovers, as in
// "12x".
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// A server that ignores "If-Range" still answers with its current
// validator; one of the kind that was kept, and different, means another
// file.
bool validator_contradicted(const HttpResponse& head, const std::string& kept) {
  // The form of `kept` picks the header: a quoted value is compared with ETag, anything else with
  // Last-Modified.
  const std::optional<std::string> current =
      head.header(is_entity_tag(kept) ? "ETag" : "Last-Modified");
  return current && *current != kept;
}

bool usable_validator(std::string_view text) {
  if (text.empty() || text.size() > kMaxValidatorBytes) return false;
  // Without this, W/"a" would pass the last check below as a date, since it does not start with a
  // quote.
  if (text.substr(0, 2) == "W/") return false;
  const bool visible = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c == ' ' || (c > ' ' && c < 0x7f); });
  if (!visible || text.front() == ' ' || text.back() == ' ') return false;
  return text.front() != '"' || is_entity_tag(text);
}

std::optional<std::string> validator_of(const HttpResponse& head) {
  if (std::optional<std::string> tag = head.header("ETag")) {
    if (is_entity_tag(*tag) && usable_validator(*tag)) return tag;
  }
  std::optional<std::string> date = head.header("Last-Modified");
  // A quoted Last-Modified is refused because validator_contradicted would later take it for an
  // ETag.
  if (date && !date->empty() && date->front() != '"' && usable_validator(*date)) return date;
  return std::nullopt;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  value = trim(value);
  // The length comes first: the view need not be null-terminated, and value[5] is read next.
  if (value.size() < 6 || strncasecmp(value.data(), "bytes", 5) != 0) return std::nullopt;
  if (value[5] != ' ' && value[5] != '\t') return std::nullopt;
  value = trim(value.substr(5));
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> first = parse_number(value.substr(0, dash));
  // For "400-999/1000", dash is 3 and slash is 7, so three characters, "999", are taken.
  std::optional<std::uint64_t> last = parse_number(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    range.total = parse_number(total);
    // `last` is inclusive and counts from 0: with a total of 1000, 999 passes and 1000 fails.
    if (!range.total || *last >= *range.total) return std::nullopt;
  }
  return range;
}

bool range_continues(const HttpResponse& head, std::uint64_t offset, std::uint64_t expected_size,
                     const std::optional<std::string>& kept) {
  const std::optional<std::string> value = head.header("Content-Range");
  const std::optional<ContentRange> range = value ? parse_content_range(*value) : std::nullopt;
  if (!range || range->first != offset) return false;
  if (range->total && expected_size != 0 && *range->total != expected_size) return false;
  return !(kept && validator_contradicted(head, *kept));
}

}  // namespace orv
