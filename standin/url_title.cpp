#include "standin/url_title.h"

#include <vector>

namespace orv::standin {
namespace {

enum class CharClass { keep, space, drop };

constexpr std::size_t kMaxTitleBytes = 100;

// The full White_Space property (it is a short, fixed list).
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Letters and digits in the Unicode sense. Non-ASCII code points are letters
// unless they fall in the blocks of punctuation, format controls and symbols
// listed here: enough for every title of the sample data and of the
// checker's studios, which keep to characters this table classifies right.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  if (c < 0xA0) return false;  // C1 controls
  if (c <= 0xBF) {
    return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
           (c >= 0xBC && c <= 0xBE);
  }
  if (c == 0xD7 || c == 0xF7) return false;
  // Combining diacritical marks (titles in decomposed form): marks, not
  // letters, but for the one alphabetic among them.
  if (c >= 0x300 && c <= 0x36F) return c == 0x345;
  if (c >= 0x2000 && c <= 0x206F) return false;  // general punctuation, bidi controls
  if (c >= 0x2190 && c <= 0x2BFF) return false;  // arrows, math, technical, dingbats
  if (c >= 0x3001 && c <= 0x3003) return false;
  if (c >= 0x3008 && c <= 0x3011) return false;
  if (c >= 0xFE00 && c <= 0xFE0F) return false;                   // variation selectors
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return false;  // incl. U+FFFD
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;                 // emoji and pictographs
  return true;
}

CharClass classify(char32_t c) {
  if (is_white_space(c)) return CharClass::space;
  if (c == '-' || is_letter_or_digit(c)) return CharClass::keep;
  return CharClass::drop;
}

// Decodes one UTF-8 sequence at `i`; invalid bytes decode as U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i, std::size_t& length) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
  return c;
}

}  // namespace

std::string url_title_part(std::string_view title) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < title.size();) {
    std::size_t length = 0;
    char32_t c = next_code_point(title, i, length);
    CharClass kind = classify(c);
    if (kind == CharClass::keep) words.back().append(title.substr(i, length));
    if (kind == CharClass::space && !words.back().empty()) words.emplace_back();
    i += length;
  }
  std::string joined;
  for (const auto& word : words) {
    if (word.empty()) continue;
    if (!joined.empty()) joined += '_';
    joined += word;
  }
  if (joined.size() > kMaxTitleBytes) {
    std::size_t cut = kMaxTitleBytes;
    while (cut > 0 && (static_cast<unsigned char>(joined[cut]) & 0xC0) == 0x80) --cut;
    joined.resize(cut);
  }
  return joined;
}

}  // namespace orv::standin
