/*
 * Compares JsonScanner with nlohmann's own parser, which serves as the reference. A Recorder turns
 * the callbacks of either one into a list of strings, and expect_agrees demands equal lists
 * whenever the scanner accepts a text. Since giving up is allowed there, separate tables state
 * which texts the scanner has to accept and which it has to refuse. The last test sends thousands
 * of damaged documents through the same comparison.
 */
#include "json/json_reader_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::json_detail {
namespace {

// Writes down every event, with numbers' kinds, values and text, so two
// parsers can be compared event for event.
class Recorder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::string> events;

  bool null() override { return add("null"); }
  bool boolean(bool value) override { return add(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override {
    return add("int " + std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return add("uint " + std::to_string(value));
  }
  bool number_float(number_float_t value, const string_t& text) override {
    // The bits are compared because std::to_string would round to six decimals and hide small
    // differences between two doubles.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return add("float " + std::to_string(bits) + " " + text);
  }
  bool string(string_t& value) override { return add("string " + value); }
  bool binary(binary_t&) override { return add("binary"); }
  // The size is part of the event. nlohmann's text parser reports an unknown size as the largest
  // size_t, and the scanner has to pass the same.
  bool start_object(std::size_t size) override { return add("{" + std::to_string(size)); }
  bool end_object() override { return add("}"); }
  bool start_array(std::size_t size) override { return add("[" + std::to_string(size)); }
  bool end_array() override { return add("]"); }
  bool key(string_t& name) override { return add("key " + name); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Returning true tells the parser to go on; false would stop it at this event.
  bool add(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
};

// The scanner may give up on anything, but what it accepts the reference
// parser must accept too, with the very same events.
void expect_agrees(const std::string& text) {
  Recorder fast;
  // Events recorded before the scanner gave up are dropped without being compared.
  if (!JsonScanner(text).run(fast)) return;
  Recorder reference;
  ASSERT_TRUE(nlohmann::json::sax_parse(text, &reference))
      << "accepted only by the scanner: " << text;
  ASSERT_EQ(fast.events, reference.events) << text;
}

// The numbers sit at the edges of their kinds: 18446744073709551615 is still an unsigned integer,
// one more becomes a float, and so does -9223372036854775809, one below the smallest signed value.
const char* kValid[] = {
    R"({})",
    R"([])",
    " \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null , \"x\" ] } \n",
    R"({"n": [0, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808,
              -9223372036854775809, 1.5, -1.5e10, 1E+2, 2e-3, 1e-400, 0.0, 5.0]})",
    R"({"s": ["", "\"\\\/\b\f\n\r\t", "\u0000", "\u00e9\u20AC", "\ud83d\ude00", "caf\u00C9"]})",
    "{\"utf8\": \"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\x9F\xBF \xEF\xBF\xBF \x7F\"}",
    "\xEF\xBB\xBF{\"bom\": 1}",
    R"({"a": {"b": {"c": [[], [{}], {"d": [null]}]}}, "a": 2})",
    R"("top-level string")",
    R"(42)",
    R"([1, [2, [3, [4]]]])",
};

TEST(JsonScanner, AcceptsValidDocumentsWithTheReferenceEvents) {
  for (const char* text : kValid) {
    Recorder fast;
    // Acceptance is checked on its own, because expect_agrees returns quietly when the scanner
    // gives up.
    EXPECT_TRUE(JsonScanner(text).run(fast)) << text;
    expect_agrees(text);
  }
  // Five thousand open arrays inside each other: a nesting limit below that would fail here.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  Recorder fast;
  EXPECT_TRUE(JsonScanner(deep).run(fast));
  expect_agrees(deep);
}

TEST(JsonScanner, GivesUpOnMalformedText) {
  // 1e999 is too large for a double and is refused, while 1e-400 in the valid table merely comes
  // out as zero. Half of a surrogate pair is refused whether it stands alone or is followed by
  // something else. The length 8 keeps the zero byte in the last text.
  const std::string refused[] = {
      "",
      "   ",
      "{",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "[1,]",
      "[1 2]",
      "{\"a\":1}{}",
      "{\"a\":1} x",
      "nul",
      "tru",
      "True",
      "01",
      "-",
      "1.",
      ".5",
      "+1",
      "1e",
      "1e+",
      "1e999",
      "-1e999",
      "\"unterminated",
      "\"ctl \x01\"",
      "\"tab \t\"",
      "\"bad \\x\"",
      "\"\\u12\"",
      "\"\\ud83d\"",
      "\"\\ud83dx\"",
      "\"\\ud83d\\u0041\"",
      "\"\\ude00\"",
      "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xC3\"",
      "\"\x80\"",
      "\xEF\xBB{}",
      "[1]\xEF\xBB\xBF",
      // The reference takes a NUL byte for the end of the text; the scanner
      // leaves that to it.
      std::string("{\"a\":1}\0", 8),
  };
  for (const std::string& text : refused) {
    Recorder fast;
    EXPECT_FALSE(JsonScanner(text).run(fast)) << text;
  }
}

TEST(JsonScanner, NoMutantIsReadDifferently) {
  // Random edits of a document that uses every construct: whatever the
  // scanner still accepts must read exactly as the reference reads it.
  const std::string seed =
      "{\"id\": 12, \"neg\": -3, \"f\": 2.5e-1, \"big\": 18446744073709551615, "
      "\"s\": \"a\\u00e9\\ud83d\\ude00\\n\xC3\xA9\xF0\x9F\x98\x80\", \"t\": true, "
      "\"n\": null, \"list\": [0, [], {}, [1, {\"k\": false}]]}";
  // Structural characters, parts of numbers and words, and single UTF-8 bytes, so an edit can also
  // break a character in the middle.
  const std::string alphabet = "{}[]:,\"\\/-+.0123456789eEtrufalsn u\t\n\x80\xBF\xC3\xED\xF0\xFF";
  std::mt19937 random(20261215);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      // Replaces, inserts or removes one byte, up to three times a round.
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
      // The next edit takes a remainder by text.size(), which must not be zero.
      if (text.empty()) text = "x";
    }
    expect_agrees(text);
    // A failed ASSERT inside expect_agrees leaves only that function, so the loop has to be ended
    // here.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orv::json_detail
