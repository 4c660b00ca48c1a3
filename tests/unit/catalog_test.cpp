/*
 * Checks how catalog text is read into records and written out again. The tests parse through
 * read() and then look at the result as a JSON tree, as text or as an error message. Together they
 * fix which fields may be absent, which values keep their JSON type, and which input is refused or
 * skipped.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "json/json_reader.h"
#include "json/json_text.h"

namespace orv {
namespace {

using nlohmann::json;

Result<CatalogResponse> read(const std::string& text) {
  return parse_json<CatalogResponse>(text);
}

TEST(Catalog, EmptyObjectReadsWithEverythingAbsent) {
  auto catalog = read("{}");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  // Compared as trees, so the order of the keys does not matter here; TextWriterGivesTheTreesBytes
  // is the test that compares bytes.
  EXPECT_EQ(
      json(to_json(*catalog)),
      json::parse(R"({"studio":null,"files":null,"playlists":null,"postings":null,"stats":null})"));
}

TEST(Catalog, StatsCountersDefaultToZeroAndTotalsToNull) {
  auto catalog = read(R"({"stats": {"total_files": 7}})");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  json stats = json(to_json(*catalog))["stats"];
  EXPECT_EQ(stats["total_files"], 7);
  EXPECT_EQ(stats["total_bytes"], nullptr);
  EXPECT_EQ(stats["video_bytes"], 0);
  EXPECT_EQ(stats["total_playlists"], 0);
  // An absent counter reads as 0, but an explicit null is an error, so the default covers absence
  // only.
  EXPECT_FALSE(read(R"({"stats": {"total_videos": null}})").ok());
}

// The string "1234" and the number 1234 must each come back in the type they had; turning both
// into numbers would change the answer. A null size and an absent quality both come back as null.
TEST(Catalog, MediaSizeAndDurationAreWrittenBackAsRead) {
  auto catalog = read(R"({"postings": {"5": {"videos": [
      {"id": 1, "size": "1234", "duration": "1:02"},
      {"id": 2, "size": 1234, "duration": 62.5},
      {"id": 3, "size": null}]}}})");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  json videos = json(to_json(*catalog))["postings"]["5"]["videos"];
  EXPECT_EQ(videos[0]["size"], "1234");
  EXPECT_EQ(videos[0]["duration"], "1:02");
  EXPECT_EQ(videos[1]["size"], 1234);
  EXPECT_EQ(videos[1]["duration"], 62.5);
  EXPECT_EQ(videos[2]["size"], nullptr);
  EXPECT_EQ(videos[2]["quality"], nullptr);
}

// The page's answer is written straight from the records; it must be the very
// bytes the JSON tree gives, escapes, odd numbers and kept values included.
TEST(Catalog, TextWriterGivesTheTreesBytes) {
  const char* cases[] = {
      "{}",
      R"({"studio": {"id": 18446744073709551615, "name": "Caf\u00e9 \"Nord\"\\ \u0001\u001f\u007f", "url": ""},
          "files": [], "playlists": [{"id": 0, "title": null, "posting_ids": [1, 2]}]})",
      R"({"files": [{"key": "a\nb\tc/\ud83c\udfb5", "url": null, "size": 0, "relative_path": "x"}],
          "stats": {"total_files": 3, "pdf_bytes": 9}})",
      R"({"postings": {"7": {"title": "\u2028 \ufffd", "videos": [
          {"id": 1, "size": "12", "duration": {"z": [1.5, -2, true], "a": null}, "width": 4},
          {"size": 1e3, "duration": -0.0}], "audios": null, "pdfs": []},
          "8\u0000": {}}})",
  };
  for (const char* text : cases) {
    auto catalog = read(text);
    ASSERT_TRUE(catalog.ok()) << catalog.error() << "\n" << text;
    EXPECT_EQ(to_json_text(*catalog), JsonText::of(to_json(*catalog)).text) << text;
  }
}

// Each case pairs an input with a piece of text its error must contain. An empty piece is found in
// any message, so the last two cases ask only that reading fails.
TEST(Catalog, MalformedCatalogsFailNamingTheProblem) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"files": [{"size": 3}]})", "missing field \"key\""},
      {R"({"files": [{"key": null}]})", "\"key\""},
      {R"({"playlists": [{"posting_ids": ["12"]}]})", "posting_ids"},
      {R"({"playlists": [{"posting_ids": [-1]}]})", "posting_ids"},
      {R"({"studio": {"id": 2.5}})", "\"id\""},
      {R"({"studio": {"id": 1, "id": 2}})", "duplicate field \"id\""},
      {R"({"postings": {"1": {}, "1": {}}})", "\"1\""},
      {R"({"stats": {}, "stats": {}})", "duplicate field \"stats\""},
      {R"({"files": [}])", ""},
      {R"([])", ""},
  };
  for (auto [text, part] : cases) {
    auto catalog = read(text);
    ASSERT_FALSE(catalog.ok()) << text;
    EXPECT_NE(catalog.error().find(part), std::string::npos) << text << " -> " << catalog.error();
  }
}

TEST(Catalog, UnknownKeysAndDeepIgnoredValuesAreSkipped) {
  // A skipper that called itself once per bracket would go 10000 levels deep here and could
  // exhaust the stack. The studio after it shows that reading resumes at the right place.
  std::string deep(10000, '[');
  deep += std::string(10000, ']');
  auto catalog = read(R"({"extra": )" + deep + R"(, "studio": {"id": 4, "slogan": {"a": 1}}})");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->studio->id, 4u);
}

}  // namespace
}  // namespace orv
