#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "json/json_reader.h"

namespace orv {
namespace {

using nlohmann::json;

Result<CatalogResponse> read(const std::string& text) {
  return parse_json<CatalogResponse>(text);
}

TEST(Catalog, EmptyObjectReadsWithEverythingAbsent) {
  auto catalog = read("{}");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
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
  EXPECT_FALSE(read(R"({"stats": {"total_videos": null}})").ok());
}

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
  std::string deep(10000, '[');
  deep += std::string(10000, ']');
  auto catalog = read(R"({"extra": )" + deep + R"(, "studio": {"id": 4, "slogan": {"a": 1}}})");
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->studio->id, 4u);
}

}  // namespace
}  // namespace orv
