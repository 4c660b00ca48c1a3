// UTF-8 repair for text that comes from outside as raw bytes (file names,
// environment variables).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// The length of the well-formed UTF-8 character that `text` starts with (its
// first byte 0x80 or above), checked as RFC 3629 has it: no overlong forms,
// no surrogates, nothing past U+10FFFF. 0 when it is not one; `ill_formed`,
// when given, then holds the length of the maximal ill-formed subpart (what
// one replacement character stands for).
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t* ill_formed = nullptr) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (ill_formed) *ill_formed = 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the first trailing byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return 0;
    const unsigned char lowest = k == 1 ? low : 0x80, highest = k == 1 ? high : 0xBF;
    if (byte(k) < lowest || byte(k) > highest) return 0;
    if (ill_formed) *ill_formed = k + 1;
  }
  return length;
}

// Whether `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD: one replacement
// per maximal ill-formed subpart, as the Unicode standard recommends.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace orv
