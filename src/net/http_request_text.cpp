/*
 * Turns names and values into URL and header text without letting them add structure of their own.
 * Query parts are made harmless by encoding, whereas header parts that do not fit are refused with
 * an error and not altered.
 */
#include "net/http_request_text.h"

#include <algorithm>

namespace orv {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // In the worst case each byte becomes three characters, so the string does not grow again while
  // it is filled.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // The byte must be unsigned before the shift: as a negative char, 0xC3 would index outside
    // kHex. Here it becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string append_query(std::string_view url, const HttpHeaders& query) {
  if (query.empty()) return std::string(url);
  // The fragment is split off first and put back at the end, since parameters written after "#"
  // would belong to the fragment.
  const std::size_t hash = url.find('#');
  const std::string_view base = url.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);

  std::string out(base);
  const std::size_t question = base.find('?');
  // Adding x=1 turns "/a" and "/a?" into "/a?x=1", and "/a?b=2" into "/a?b=2&x=1"; a query already
  // ending in "&" gets no second one.
  const bool has_params = question != std::string_view::npos && question + 1 < base.size();
  if (question == std::string_view::npos) {
    out += '?';
  } else if (has_params && base.back() != '&') {
    out += '&';
  }
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (i > 0) out += '&';
    out += percent_encode(query[i].first);
    out += '=';
    out += percent_encode(query[i].second);
  }
  out += fragment;
  return out;
}

Result<std::string> header_line(std::string_view name, std::string_view value) {
  const bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
  if (!name_ok) return fail("Invalid header name: " + std::string(name));
  // The explicit length 3 keeps the NUL in the set; taken as a C string, the literal would end
  // before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return fail("Invalid value for header " + std::string(name));
  }
  // An empty value must be written "Name;": "Name:" would remove the header.
  if (value.empty()) return std::string(name) + ";";
  return std::string(name) + ": " + std::string(value);
}

// The two empty fields are the host and port that libcurl matches against, and empty ones match
// everything.
std::string connect_to_entry(std::string_view target) {
  return "::" + std::string(target);
}

}  // namespace orv
