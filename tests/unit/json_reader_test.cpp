/*
 * Runs the JSON reader and writer on small records whose describe_json overloads list each key
 * with its mode and member. The same list serves both directions: parse_json fills a record from
 * text, and write_record followed by to_pretty_text turns it back. Most reading tests splice
 * members into a minimal valid Sample and compare the start of the error, which names the key and
 * the problem before the position. The rest cover depth, size, a second reading pass and invalid
 * text.
 */
#include "json/json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Used as a single member, a list element and a map value; the defaulted comparison lets tests
// compare whole records and lists.
struct Part {
  std::string name;
  std::uint32_t count = 0;
  bool operator==(const Part&) const = default;
};

void describe_json(JsonFields<Part>& f) {
  f.required("name", &Part::name);
  // With the key absent the count stays 0, so {"name": "p"} reads as Part{"p", 0}.
  f.defaulted("count", &Part::count);
}

// One field of every supported kind and mode.
struct Sample {
  std::string id;
  std::optional<std::string> label;  // required, but null allowed
  std::uint64_t size = 0;
  // A default other than zero shows whether an absent key keeps the member's value or resets it.
  std::uint32_t small = 7;
  bool flag = false;
  std::optional<std::uint64_t> studio;
  std::optional<Part> part;
  std::vector<Part> parts;
  std::vector<std::uint64_t> numbers;
  std::unordered_map<std::string, Part> by_id;
  nlohmann::json extra;
};

// The order of these calls is also the order in which the writer puts the keys, so moving one
// changes the written text.
void describe_json(JsonFields<Sample>& f) {
  f.required("id", &Sample::id);
  // Required refers to the key alone: null is accepted because the member is an optional, but
  // leaving the key out fails.
  f.required("label", &Sample::label);
  f.defaulted("size", &Sample::size);
  f.defaulted("small", &Sample::small);
  f.defaulted("flag", &Sample::flag);
  // Either spelling is read into the one member, and the writer uses the first. Giving both in one
  // object counts as a duplicate.
  f.optional({"studioId", "studio_id"}, &Sample::studio);
  f.optional("part", &Sample::part);
  f.defaulted("parts", &Sample::parts);
  f.defaulted("numbers", &Sample::numbers);
  f.defaulted("by_id", &Sample::by_id);
  // Takes a value of whatever kind and keeps it as a JSON tree, still subject to the duplicate key
  // check and the depth limit.
  f.defaulted("extra", &Sample::extra);
}

// A minimal valid Sample with `members` spliced in.
std::string sample_with(const std::string& members) {
  // The comma is added only when there are members, since a trailing one would not be valid JSON.
  // The members go in unchecked, which lets a test pass duplicates or wrong types.
  return R"({"id": "a", "label": null)" + (members.empty() ? "" : ", " + members) + "}";
}

TEST(JsonReader, ReadsEveryKindOfField) {
  auto read = parse_json<Sample>(R"({
    "id": "x", "label": "L", "size": 18446744073709551615, "small": 4294967295,
    "flag": true, "studio_id": 5, "part": {"name": "p"},
    "parts": [{"name": "a", "count": 1}, {"name": "b"}], "numbers": [0, 1, 2],
    "by_id": {"10": {"name": "ten"}, "11": {"name": "eleven", "count": 2}},
    "extra": {"n": 12, "neg": -3, "f": 2.5, "t": "12", "list": [null, false]}
  })");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->id, "x");
  EXPECT_EQ(read->label, "L");
  // This value has no exact double; a detour through floating point would round it up to 2^64.
  EXPECT_EQ(read->size, UINT64_MAX);
  EXPECT_EQ(read->small, UINT32_MAX);
  EXPECT_TRUE(read->flag);
  EXPECT_EQ(read->studio, 5u);
  EXPECT_EQ(read->part, (Part{"p", 0}));
  EXPECT_EQ(read->parts, (std::vector<Part>{{"a", 1}, {"b", 0}}));
  EXPECT_EQ(read->numbers, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(read->by_id.size(), 2u);
  EXPECT_EQ(read->by_id.at("11"), (Part{"eleven", 2}));
  // Kept exactly as read: each number keeps its kind, text stays text.
  EXPECT_TRUE(read->extra["n"].is_number_unsigned());
  // The library answers true here for unsigned numbers too, so it is the check for -3 below that
  // shows the sign was kept.
  EXPECT_TRUE(read->extra["neg"].is_number_integer());
  EXPECT_EQ(read->extra["neg"].get<int>(), -3);
  EXPECT_TRUE(read->extra["f"].is_number_float());
  EXPECT_EQ(read->extra["t"], "12");
  EXPECT_EQ(read->extra["list"], nlohmann::json::parse("[null, false]"));
}

TEST(JsonReader, ModesTreatAbsentAndNullAsDocumented) {
  struct Case {
    std::string members;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {"", ""},
      {R"("studioId": null, "part": null)", ""},               // optional: null = nullopt
      {R"("size": null)", R"(invalid type for "size")"},       // defaulted: null refused
      {R"("flag": null)", R"(invalid type for "flag")"},       //
      {R"("parts": null)", R"(invalid type for "parts")"},     //
      {R"("part": {"count": 1})", R"(missing field "name")"},  // nested required
      {R"("parts": [{"name": "a"}, {}])", R"(missing field "name")"},
  };
  for (const Case& c : cases) {
    auto read = parse_json<Sample>(sample_with(c.members));
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.members << ": " << read.error();
    } else {
      // A fatal check, so error() is not asked of a read that succeeded.
      ASSERT_FALSE(read.ok()) << c.members;
      EXPECT_THAT(read.error(), StartsWith(c.error)) << c.members;
    }
  }
  auto defaults = parse_json<Sample>(sample_with(""));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->small, 7u);  // absent keeps the member's default
  EXPECT_FALSE(defaults->studio.has_value());

  auto no_label = parse_json<Sample>(R"({"id": "a"})");
  ASSERT_FALSE(no_label.ok());
  // Column 11 is the closing brace of {"id": "a"}: only there is it certain that the key is not
  // coming.
  EXPECT_THAT(no_label.error(), StartsWith(R"(missing field "label" at line 1, column 11)"));
}

TEST(JsonReader, UnsignedFieldsAcceptOnlyNonNegativeIntegerLiterals) {
  // The spelling decides, not the value: -0, 5.0 and 1e3 are whole numbers but not plain unsigned
  // literals. 18446744073709551616 is one more than 64 bits can hold.
  const char* refused[] = {"-5",
                           "-0",
                           "2.5",
                           "5.0",
                           "1e3",
                           "\"12\"",
                           "null",
                           "true",
                           "[1]",
                           "{}",
                           "18446744073709551616",
                           "1.8446744073709552e19"};
  for (const char* value : refused) {
    auto read = parse_json<Sample>(sample_with(std::string(R"("size": )") + value));
    ASSERT_FALSE(read.ok()) << value;
    EXPECT_THAT(read.error(),
                StartsWith(R"(invalid type for "size": expected an unsigned integer)"))
        << value;
  }
  auto negative = parse_json<Sample>(sample_with(R"("size": -5)"));
  EXPECT_THAT(negative.error(), HasSubstr("got -5"));
  auto fraction = parse_json<Sample>(sample_with(R"("size": 5.0)"));
  // The message repeats the literal as written, 5.0 and not 5, so it can be found in the source
  // text.
  EXPECT_THAT(fraction.error(), HasSubstr("got 5.0"));

  // The narrower field also checks its range; elements name their array.
  auto too_big = parse_json<Sample>(sample_with(R"("small": 4294967296)"));
  EXPECT_THAT(too_big.error(),
              StartsWith(R"(invalid type for "small": expected an unsigned 32-bit integer)"));
  // An element has no key of its own, so the error names the key of the array that holds it.
  auto element = parse_json<Sample>(sample_with(R"("numbers": [1, "2"])"));
  EXPECT_THAT(element.error(), StartsWith(R"(invalid type for "numbers": expected an unsigned)"));
}

TEST(JsonReader, WrongKindsOfValueNameTheKey) {
  struct Case {
    std::string members;
    std::string error;
  };
  // Numbers are quoted in the message, while strings, arrays and objects appear only as their
  // kind. A wrong map entry is named by its own key, "3", and not by "by_id".
  const Case cases[] = {
      {R"("size": {})", R"(invalid type for "size": expected an unsigned integer, got an object)"},
      {R"("flag": "true")", R"(invalid type for "flag": expected a boolean, got a string)"},
      {R"("part": [])", R"(invalid type for "part": expected an object, got an array)"},
      {R"("parts": {})", R"(invalid type for "parts": expected an array, got an object)"},
      {R"("by_id": [])", R"(invalid type for "by_id": expected an object, got an array)"},
      {R"("by_id": {"3": 4})", R"(invalid type for "3": expected an object, got 4)"},
  };
  for (const Case& c : cases) {
    auto read = parse_json<Sample>(sample_with(c.members));
    ASSERT_FALSE(read.ok()) << c.members;
    EXPECT_THAT(read.error(), StartsWith(c.error));
  }
  auto label = parse_json<Sample>(R"({"id": "a", "label": 12})");
  EXPECT_THAT(label.error(), StartsWith(R"(invalid type for "label": expected a string, got 12)"));
}

TEST(JsonReader, KeyGivenTwiceFailsNamingIt) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // Equal values do not excuse a repeated key. The two spellings of one field count as the same
  // key, and the error names whichever came second. The check also reaches nested records, map
  // keys and values kept as raw JSON.
  const Case cases[] = {
      {sample_with(R"("size": 1, "size": 1)"), R"(duplicate field "size")"},
      {R"({"id": "a", "label": null, "id": "b"})", R"(duplicate field "id")"},
      {sample_with(R"("studioId": 1, "studio_id": 1)"), R"(duplicate field "studio_id")"},
      {sample_with(R"("studio_id": 1, "studioId": 1)"), R"(duplicate field "studioId")"},
      {sample_with(R"("part": {"name": "a", "name": "b"})"), R"(duplicate field "name")"},
      {sample_with(R"("by_id": {"1": {"name": "a"}, "1": {"name": "b"}})"),
       R"(duplicate field "1")"},
      {sample_with(R"("extra": {"k": 1, "k": 2})"), R"(duplicate field "k")"},
      // Keys that are not listed are ignored, even twice.
      {sample_with(R"("other": 1, "other": 2)"), ""},
  };
  for (const Case& c : cases) {
    auto read = parse_json<Sample>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.text << ": " << read.error();
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_THAT(read.error(), StartsWith(c.error)) << c.text;
    }
  }
}

TEST(JsonReader, WholeDocumentIsExactlyOneObject) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "parse error at line 1, column 1"},
      {"   ", "parse error"},
      {R"({"id": "a", "label": null} x)", "parse error"},
      {R"({"id": "a", "label": null}{})", "parse error"},
      {R"({"id": "a", "label": null)", "parse error"},
      {R"({"id": "a", "label": nul})", "parse error"},
      {R"({"id": "a\xff", "label": null})", "parse error"},  // not UTF-8
      {"[]", "invalid type: expected an object, got an array"},
      {"42", "invalid type: expected an object, got 42"},
      {"null", "invalid type: expected an object, got null"},
  };
  for (const Case& c : cases) {
    auto read = parse_json<Sample>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_THAT(read.error(), StartsWith(c.error)) << c.text;
    // Messages of the library's own exceptions begin with this prefix; the reader has to report
    // failures in its own words.
    EXPECT_THAT(read.error(), Not(HasSubstr("[json.exception"))) << c.text;
  }
}

TEST(JsonReader, SkipsIgnoredMembersOfAnyDepthWithoutRecursing) {
  // Ten thousand levels, far beyond the limit of 512 that applies to kept values, because a
  // skipped value is not stored.
  const std::string deep_arrays = std::string(10000, '[') + std::string(10000, ']');
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += R"({"a":)";
    s += "1";
    s += std::string(10000, '}');
    return s;
  }();
  for (const std::string& deep : {deep_arrays, deep_objects}) {
    auto read = parse_json<Sample>(sample_with(R"("ignored": )" + deep + R"(, "size": 3)"));
    ASSERT_TRUE(read.ok()) << read.error();
    // The size key follows the ignored value, so reading 3 shows that skipping stopped at the
    // right closing bracket.
    EXPECT_EQ(read->size, 3u);
  }
  // A value kept as read is copied and written recursively, so its depth is capped.
  auto kept = parse_json<Sample>(sample_with(R"("extra": )" + deep_arrays));
  // The same nesting that was skipped above is refused here, because extra keeps what it reads.
  ASSERT_FALSE(kept.ok());
  EXPECT_THAT(kept.error(), StartsWith("nesting deeper than 512 levels"));
}

struct Catalogish {
  std::optional<std::unordered_map<std::string, Part>> postings;
};

void describe_json(JsonFields<Catalogish>& f) {
  f.optional("postings", &Catalogish::postings);
}

TEST(JsonReader, ReadsAnObjectWithManyKeys) {
  // Not timed: a reader that is quadratic in the number of keys shows up here
  // as a test that runs for minutes instead of a fraction of a second.
  constexpr int kKeys = 100000;
  std::string text = R"({"postings": {)";
  for (int i = 0; i < kKeys; ++i) {
    // A comma goes before each entry except the first, so the text stays valid JSON.
    if (i) text += ',';
    text += '"' + std::to_string(i) + R"(": {"name": "p)" + std::to_string(i) + R"(", "count": 1})";
  }
  text += "}}";
  auto read = parse_json<Catalogish>(text);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->postings.has_value());
  EXPECT_EQ(read->postings->size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(read->postings->at("99999").name, "p99999");

  // Writing the record back covers the same number of keys in the other direction.
  auto written = write_record(*read);
  EXPECT_EQ(written["postings"].size(), static_cast<std::size_t>(kKeys));
}

TEST(JsonReader, TextTheFastScannerLeavesIsReadTheReferenceWay) {
  // The parser ends the text at a NUL byte; the fast scanner gives up there and
  // the reader reads again, starting from what the first attempt filled in.
  auto read =
      parse_json<Sample>(std::string(R"({"id": "a", "label": "L", "size": 3})") + '\0' + "x");
  // The x after the NUL would be a parse error if it were read, so success means the text ended at
  // the NUL.
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->label, "L");
  EXPECT_EQ(read->size, 3u);

  Sample kept;
  // 9 is neither the default of 7 nor in the text, so it survives only if neither attempt resets
  // the record.
  kept.small = 9;
  ASSERT_TRUE(
      parse_json_into(std::string(R"({"id": "b", "label": null, "parts": [{"name": "p"}]})") + '\0',
                      kept)
          .ok());
  EXPECT_EQ(kept.small, 9u);                             // absent: the value from before the read
  EXPECT_EQ(kept.parts, (std::vector<Part>{{"p", 0}}));  // not read twice into one list
}

TEST(JsonReader, ReportsWhereTheFailureIs) {
  auto read = parse_json<Sample>("{\n  \"id\": \"a\",\n  \"label\": null,\n  \"size\": -1\n}");
  ASSERT_FALSE(read.ok());
  // Column 12 is the last character of -1: two spaces, six for the quoted key, a colon and a space
  // put the minus sign in column 11.
  EXPECT_THAT(read.error(), HasSubstr("got -1 at line 4, column 12"));
}

TEST(JsonWriter, WritesEveryFieldInListedOrderAsPrettyText) {
  Sample s;
  s.id = "x";
  s.numbers = {1};
  // A string of digits has to be written back with its quotes and not as a number.
  s.extra = nlohmann::json::parse(R"({"size": "12"})");
  const std::string text = to_pretty_text(write_record(s));
  // Nothing is left out: empty optionals become null, defaults are written as values, and studio
  // appears under its first listed key.
  EXPECT_EQ(text, R"({
  "id": "x",
  "label": null,
  "size": 0,
  "small": 7,
  "flag": false,
  "studioId": null,
  "part": null,
  "parts": [],
  "numbers": [
    1
  ],
  "by_id": {},
  "extra": {
    "size": "12"
  }
})");
}

TEST(JsonWriter, ReplacesInvalidUtf8InsteadOfThrowing) {
  Part p{"caf\xe9", 1};
  // The lone byte E9 is not valid UTF-8 and becomes U+FFFD, written as the three bytes EF BF BD;
  // the rest of the name is unchanged.
  EXPECT_EQ(to_pretty_text(write_record(p)),
            "{\n  \"name\": \"caf\xEF\xBF\xBD\",\n  \"count\": 1\n}");
}

}  // namespace
}  // namespace orv
