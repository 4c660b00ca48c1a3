#include "base/utf8.h"

#include <cstddef>

namespace orv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed character at the start of `s`, or 0 when it is
// ill-formed; `taken` is then the length of the maximal ill-formed subpart.
std::size_t sequence_length(std::string_view s, std::size_t& taken) {
  taken = 1;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 1;
  return utf8_sequence_length(s, &taken);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t taken = 0;
    const std::size_t length = sequence_length(bytes, taken);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t taken = 0;
    if (std::size_t length = sequence_length(bytes, taken); length > 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      out.append(kReplacement);
      bytes.remove_prefix(taken);
    }
  }
  return out;
}

}  // namespace orv
