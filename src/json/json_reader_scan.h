// A fast tokenizer for the strict reader's common case: a well-formed
// document. It drives the same SAX handler as nlohmann's parser, with the same
// events in the same order and the same values, but reads the text in place
// (no per-character token buffer), which makes reading a large catalog about
// twice as fast.
//
// It only has to be right about text it accepts: on any failure, its own or
// the handler's, it returns false and the caller reads the text again with
// nlohmann's parser, whose messages are the reader's messages. So it accepts
// exactly what that parser accepts (RFC 8259, strict UTF-8 in strings, an
// optional byte-order mark), and anything else only ends the fast attempt.
#pragma once

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace orv::json_detail {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // True when the whole text is one JSON value and the handler took every
  // event; false on the first problem of either kind.
  template <class Sax>
  bool run(Sax& sax) {
    skip_byte_order_mark();
    if (!parse_document(sax)) return false;
    skip_space();
    return at_ == end_;
  }

 private:
  template <class Sax>
  bool parse_document(Sax& sax) {
    // One entry per open container: true for an object. The parser keeps its
    // own stack so deep documents cannot exhaust the C++ one.
    std::vector<bool> open;
    bool expect_value = true;
    while (true) {
      if (expect_value) {
        skip_space();
        if (at_ == end_) return false;
        const char c = *at_;
        if (c == '{' || c == '[') {
          ++at_;
          const bool object = c == '{';
          if (!(object ? sax.start_object(std::size_t(-1)) : sax.start_array(std::size_t(-1)))) {
            return false;
          }
          skip_space();
          if (at_ != end_ && *at_ == (object ? '}' : ']')) {
            ++at_;
            if (!(object ? sax.end_object() : sax.end_array())) return false;
          } else {
            open.push_back(object);
            if (object && !parse_key(sax)) return false;
            continue;
          }
        } else if (!parse_scalar(sax)) {
          return false;
        }
      }
      // A value is complete: close containers or move to the next member.
      if (open.empty()) return true;
      skip_space();
      if (at_ == end_) return false;
      const char c = *at_++;
      if (c == ',') {
        if (open.back() && !parse_key(sax)) return false;
        expect_value = true;
        continue;
      }
      if (c != (open.back() ? '}' : ']')) return false;
      if (!(open.back() ? sax.end_object() : sax.end_array())) return false;
      open.pop_back();
      expect_value = false;
    }
  }

  // The key of the next member and its ":".
  template <class Sax>
  bool parse_key(Sax& sax) {
    skip_space();
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    if (!scan_string() || !sax.key(buffer_)) return false;
    skip_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    return true;
  }

  template <class Sax>
  bool parse_scalar(Sax& sax) {
    switch (*at_) {
      case '"':
        ++at_;
        return scan_string() && sax.string(buffer_);
      case 't':
        return literal("true") && sax.boolean(true);
      case 'f':
        return literal("false") && sax.boolean(false);
      case 'n':
        return literal("null") && sax.null();
      default:
        return parse_number(sax);
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
    if (std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  void skip_byte_order_mark() {
    if (end_ - at_ >= 3 && static_cast<unsigned char>(at_[0]) == 0xEF &&
        static_cast<unsigned char>(at_[1]) == 0xBB && static_cast<unsigned char>(at_[2]) == 0xBF) {
      at_ += 3;
    }
    // A lone 0xEF is no value either, so it fails below like the parser does.
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, classified like the
  // parser: unsigned or negative integer when it fits, else floating point.
  template <class Sax>
  bool parse_number(Sax& sax) {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    const char* integer_end = at_;
    bool integral = true;
    if (at_ != end_ && *at_ == '.') {
      integral = false;
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      integral = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return false;
      while (at_ != end_ && is_digit(*at_)) ++at_;
    }
    if (integral) {
      const char* digits = start + (negative ? 1 : 0);
      std::uint64_t value = 0;
      bool fits = true;
      for (const char* p = digits; p != integer_end; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) {
          fits = false;
          break;
        }
        value = value * 10 + digit;
      }
      if (fits && !negative) return sax.number_unsigned(value);
      constexpr std::uint64_t kMostNegative = std::uint64_t(1) << 63;
      if (fits && negative && value <= kMostNegative) {
        // Two's complement of the magnitude: exact also for -2^63.
        return sax.number_integer(static_cast<std::int64_t>(~value + 1));
      }
    }
    return floating(sax, start);
  }

  // The parser converts with strtod in the current locale, so its decimal
  // point stands in the text it converts and hands over.
  template <class Sax>
  bool floating(Sax& sax, const char* start) {
    number_text_.assign(start, at_);
    const char point = *std::localeconv()->decimal_point;
    if (point != '.') {
      for (char& c : number_text_) {
        if (c == '.') c = point;
      }
    }
    const double value = std::strtod(number_text_.c_str(), nullptr);
    if (!std::isfinite(value)) return false;  // the parser refuses overflow
    return sax.number_float(value, number_text_);
  }

  // The rest of a string after its opening quote, decoded into buffer_.
  bool scan_string() {
    buffer_.clear();
    while (true) {
      const char* run = at_;
      while (at_ != end_) {
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      buffer_.append(run, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape()) return false;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
  }

  // One multi-byte UTF-8 character, well-formed as RFC 3629 has it.
  bool utf8_sequence() {
    const std::size_t length =
        utf8_sequence_length(std::string_view(at_, static_cast<std::size_t>(end_ - at_)));
    if (length == 0) return false;
    buffer_.append(at_, at_ + length);
    at_ += length;
    return true;
  }

  bool escape() {
    ++at_;  // the backslash
    if (at_ == end_) return false;
    const char c = *at_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        buffer_.push_back(c);
        return true;
      case 'b':
        buffer_.push_back('\b');
        return true;
      case 'f':
        buffer_.push_back('\f');
        return true;
      case 'n':
        buffer_.push_back('\n');
        return true;
      case 'r':
        buffer_.push_back('\r');
        return true;
      case 't':
        buffer_.push_back('\t');
        return true;
      case 'u':
        return unicode_escape();
      default:
        return false;
    }
  }

  // \uXXXX, a surrogate pair as two of them; written out as UTF-8.
  bool unicode_escape() {
    int unit = hex4();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    std::uint32_t code = static_cast<std::uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      const int second = hex4();
      if (second < 0xDC00 || second > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + static_cast<std::uint32_t>(second - 0xDC00);
    }
    append_utf8(code);
    return true;
  }

  int hex4() {
    if (end_ - at_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  void append_utf8(std::uint32_t code) {
    if (code < 0x80) {
      buffer_.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      buffer_.push_back(static_cast<char>(0xC0 | (code >> 6)));
      buffer_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      buffer_.push_back(static_cast<char>(0xE0 | (code >> 12)));
      buffer_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      buffer_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      buffer_.push_back(static_cast<char>(0xF0 | (code >> 18)));
      buffer_.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      buffer_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      buffer_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  const char* at_;
  const char* end_;
  std::string buffer_;       // the current string or key, handed to the handler
  std::string number_text_;  // the current floating-point literal
};

}  // namespace orv::json_detail
