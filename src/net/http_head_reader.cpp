/*
 * Builds a response head from single lines. A line beginning with "HTTP/" starts a new head and
 * discards what an unfinished one had gathered; later lines add fields until a blank line closes
 * it. Once a head is accepted as final, finished_ makes feed ignore what follows, so trailers
 * cannot alter its headers.
 */
#include "net/http_head_reader.h"

#include <strings.h>
#include <charconv>

namespace orv {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "HTTP/1.1 404 Not Found" -> 404; 0 when malformed.
int parse_status(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view code = trim(line.substr(space + 1)).substr(0, 3);
  int status = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
  // The number must use up three characters: "20 OK" is cut to "20 ", where parsing stops at the
  // blank, and gives 0.
  if (error != std::errc() || end != code.data() + code.size() || code.size() != 3) return 0;
  return status;
}

// The whole text must be one number that fits 64 bits; "12, 12", an empty text or an overflow
// counts as no length.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool HttpHeadReader::feed(std::string_view line) {
  if (finished_) return false;
  if (line.substr(0, 5) == "HTTP/") {
    start_head(line);
    return false;
  }
  if (!started_) return false;
  if (trim(line).empty()) return end_head();
  add_field(line);
  return false;
}

void HttpHeadReader::start_head(std::string_view status_line) {
  head_ = HttpResponse{};
  head_.status = parse_status(status_line);
  started_ = true;
}

// feed has already sorted out blank lines, so `line` is not empty and front() is valid.
void HttpHeadReader::add_field(std::string_view line) {
  // A folded line continues the previous field's value.
  if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
    head_.headers.back().second += " " + std::string(trim(line));
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = trim(line.substr(0, colon));
  std::string_view value = trim(line.substr(colon + 1));
  // The first length that parses is kept; later fields of that name still join the header list.
  if (same_name(name, "Content-Length") && !head_.content_length) {
    head_.content_length = parse_length(value);
  }
  head_.headers.emplace_back(std::string(name), std::string(value));
}

// Serves a head that end_head left open, such as a 1xx after which nothing more came.
bool HttpHeadReader::accept_latest() {
  if (!started_ || finished_) return false;
  head_.reason = std::string(reason_phrase(head_.status));
  finished_ = true;
  return true;
}

bool HttpHeadReader::end_head() {
  const int status = head_.status;
  if (status < 200) return false;  // interim: the real head follows
  head_.reason = std::string(reason_phrase(status));
  finished_ = true;
  return true;
}

}  // namespace orv
