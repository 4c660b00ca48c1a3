/*
 * Pins down the JSON forms of the stored records and settings: what is written, what is read back,
 * and how a bad text is refused. Most tests give a literal text to parse_json and look at the
 * record or at the start of the error, so the wording of errors is part of what is fixed here.
 * Records that are written again are compared after a round trip or against golden files. Optional
 * keys, keys with defaults and required keys follow different rules for absence and null, and the
 * tests keep these apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "json/json_reader.h"
#include "model/auth_records.h"
#include "model/download_item.h"
#include "model/download_options.h"
#include "model/download_state.h"
#include "model/service_settings.h"
#include "support/sandbox.h"

namespace orv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sets every optional value, so tests can clear the ones they want absent. UINT64_MAX as size
// shows that sizes stay integers: a double cannot hold 2^64 - 1 and would round it to 2^64.
DownloadItem full_item() {
  DownloadItem item;
  item.id = "1700000000000-v-12";
  item.catalog_id = "v-12";
  item.batch_id = "1700000000000";
  item.key = "media/12/high.mp4";
  item.url = "https://cdn.orvelle.test/v/12.mp4";
  item.filename = "01 - Opening.mp4";
  item.path = "/home/ana/Downloads";
  item.size = UINT64_MAX;
  item.downloaded = 4096;
  item.status = item_status::kRetrying;
  item.retries = 2;
  item.max_retries = 3;
  item.error = "Connection reset";
  return item;
}

// The two items cover both ends, with all four optional values set and with none, and equality
// shows that an unset value does not come back as an empty string.
TEST(DownloadItemJson, RoundTripsWithAndWithoutOptionalValues) {
  DownloadItem bare = full_item();
  bare.catalog_id.reset();
  bare.key.reset();
  bare.url.reset();
  bare.error.reset();
  for (const DownloadItem& item : {full_item(), bare}) {
    auto back = parse_json<DownloadItem>(to_pretty_text(to_json(item)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, item);
  }
}

TEST(DownloadItemJson, OptionalKeysMayBeAbsentOrNullAndOthersAreRequired) {
  nlohmann::ordered_json written = to_json(full_item());
  // Each round changes a fresh copy of the written form, so exactly one key differs from a valid
  // item and the error can only concern that key.
  for (const char* key : {"catalog_id", "key", "url", "error"}) {
    nlohmann::ordered_json absent = written;
    absent.erase(key);
    nlohmann::ordered_json null = written;
    null[key] = nullptr;
    auto from_absent = parse_json<DownloadItem>(absent.dump());
    auto from_null = parse_json<DownloadItem>(null.dump());
    ASSERT_TRUE(from_absent.ok()) << key << ": " << from_absent.error();
    ASSERT_TRUE(from_null.ok()) << key << ": " << from_null.error();
    EXPECT_EQ(*from_absent, *from_null) << key;
  }
  // For required keys, absence and null are separate errors: "missing field" when the key is gone,
  // "invalid type" when it is there but null.
  for (const char* key : {"id", "batch_id", "filename", "path", "size", "downloaded", "status",
                          "retries", "max_retries"}) {
    nlohmann::ordered_json absent = written;
    absent.erase(key);
    auto read = parse_json<DownloadItem>(absent.dump());
    ASSERT_FALSE(read.ok()) << key;
    EXPECT_THAT(read.error(), StartsWith("missing field \"" + std::string(key) + "\"")) << key;

    nlohmann::ordered_json null = written;
    null[key] = nullptr;
    auto from_null = parse_json<DownloadItem>(null.dump());
    ASSERT_FALSE(from_null.ok()) << key;
    EXPECT_THAT(from_null.error(), StartsWith("invalid type for \"" + std::string(key) + "\""));
  }
}

// The golden files fix key order, spacing and escaping as well as values. The items are chosen to
// exercise these: text beyond ASCII, quotes inside an error, and optional values set in one item
// and unset in another.
TEST(DownloadStateJson, WritesTheStateFileFormByteForByte) {
  DownloadItem second;
  second.id = "1700000000000-a-7";
  second.batch_id = "1700000000000";
  second.url = "https://cdn.orvelle.test/a/7.mp3";
  second.filename = "Caf\xC3\xA9 \xE2\x98\x95.mp3";
  second.path = "/home/ana/Downloads/Orvelle";
  DownloadItem failed;
  failed.id = "1700000000000-p-9";
  failed.catalog_id = "p-9";
  failed.batch_id = "1700000000000";
  failed.key = "docs/9.pdf";
  failed.filename = "Score.pdf";
  failed.path = "/home/ana/Downloads/Orvelle/Docs";
  failed.size = 5120;
  failed.downloaded = 100;
  failed.status = item_status::kFailed;
  failed.retries = 3;
  failed.error = "HTTP 500";
  DownloadItem first = full_item();
  first.url.reset();
  first.filename = "01 - Opening (h).mp4";
  first.path = "/home/ana/Downloads/Orvelle/Spring Tour";
  first.status = item_status::kQueued;
  first.retries = 1;
  first.error = "Connection reset: \"peer\" closed";

  DownloadState state;
  state.queue = {first, second};
  state.active = {"1700000000000-p-3"};
  state.failed = {failed};
  state.bytes_downloaded = 123456789;
  state.completed_bytes = 98765;
  // 4294967296 is 2^32, one more than a 32-bit counter can hold.
  state.total_bytes = 4294967296;
  state.timestamp = 1700000000123;
  state.completed_paths = {"/home/ana/Downloads/Orvelle/Spring Tour/00 - Intro.mp4"};
  state.completed_by = {"v-11"};
  state.studio_id = 42;
  state.download_path = "~/Downloads/Orvelle";
  state.job_files = 5;
  state.job_bytes = 4294967296;
  state.job_on_disk_files = 1;
  state.job_on_disk_bytes = 1000;
  state.job_done_bytes = 98765;

  // The file of the version before validators were kept reads the same,
  // with no validator known.
  const std::string before = test::read_text(test::golden("state_full.json"));
  ASSERT_FALSE(before.empty());
  auto read_before = parse_json<DownloadState>(before);
  ASSERT_TRUE(read_before.ok()) << read_before.error();
  EXPECT_EQ(*read_before, state);

  // Set only after the comparison with the older file, which has to match a state without
  // validators. The value contains quotes and backslashes of its own, so it must be escaped again
  // when written and restored exactly when read.
  state.completed_validators = {"\"5f3a-\\\"quoted\\\"\""};
  const std::string golden = test::read_text(test::golden("state_with_validators.json"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(to_pretty_text(to_json(state)), golden);
  auto back = parse_json<DownloadState>(golden);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, state);
}

// Every top-level key may be missing, and unknown keys are skipped with all they contain: the
// "queue" inside "other" is not taken for the real one, whose type would be wrong.
TEST(DownloadStateJson, MissingKeysTakeDefaultsAndBadItemsFailTheWholeRead) {
  for (const char* text : {"{}", R"({"version": 2, "other": {"queue": 1}})"}) {
    auto read = parse_json<DownloadState>(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, DownloadState{});
  }
  struct Case {
    const char* text;
    const char* error;
  };
  // Missing is allowed but null is not, as "total_bytes" shows, and one bad element refuses the
  // whole text instead of being left out. A repeated key is an error too, even when both values
  // are the same.
  const Case cases[] = {
      {R"({"queue": [{"id": "x"}]})", R"(missing field "batch_id")"},
      {R"({"completed": [1]})", R"(invalid type for "completed": expected an object, got 1)"},
      {R"({"studio_id": -1})", R"(invalid type for "studio_id")"},
      {R"({"studio_id": "42"})", R"(invalid type for "studio_id")"},
      {R"({"total_bytes": null})", R"(invalid type for "total_bytes")"},
      {R"({"completed_paths": ["/a", 2]})", R"(invalid type for "completed_paths")"},
      {R"({"queue": [], "queue": []})", R"(duplicate field "queue")"},
  };
  for (const Case& c : cases) {
    auto read = parse_json<DownloadState>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_THAT(read.error(), StartsWith(c.error)) << c.text;
  }
}

// Null counts as not given, so only an explicit false turns a kind off. In the third case videos
// stay on despite their null, while pdfs go off.
TEST(DownloadOptionsJson, FlagsNotGivenCountAsTrue) {
  struct Case {
    const char* text;
    bool videos, audios, pdfs, artwork;
  };
  const Case cases[] = {
      {"{}", true, true, true, true},
      {R"({"includeVideos": false})", false, true, true, true},
      {R"({"includeVideos": null, "includePdfs": false, "unknown": 1})", true, true, false, true},
      {R"({"includeAudios": false, "includeArtwork": false})", true, false, true, false},
  };
  for (const Case& c : cases) {
    auto read = parse_json<DownloadOptions>(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    EXPECT_EQ(read->videos(), c.videos) << c.text;
    EXPECT_EQ(read->audios(), c.audios) << c.text;
    EXPECT_EQ(read->pdfs(), c.pdfs) << c.text;
    EXPECT_EQ(read->artwork(), c.artwork) << c.text;
  }
  // A quoted "false" is refused; treating it as not given would silently turn the kind on.
  auto text_flag = parse_json<DownloadOptions>(R"({"includeVideos": "false"})");
  EXPECT_THAT(text_flag.error(), StartsWith(R"(invalid type for "includeVideos")"));
}

// Both spellings are read, but writing uses the camel-case keys alone, so a record read from the
// older-looking form changes its keys when it is written again.
TEST(AuthRecordsJson, StudioInfoReadsEitherSpellingButNotBoth) {
  auto snake =
      parse_json<StudioInfo>(R"({"studio_id": 9, "studio_name": "Bo", "studio_url": "bo"})");
  ASSERT_TRUE(snake.ok()) << snake.error();
  EXPECT_EQ(*snake, (StudioInfo{9, "Bo", "bo"}));
  EXPECT_EQ(to_json(*snake).dump(), R"({"studioId":9,"studioName":"Bo","studioUrl":"bo"})");

  // Giving both spellings is refused even when their values agree, so there is no question of
  // which one wins.
  const char* refused[] = {
      R"({"studioId": 9, "studio_id": 9})",
      R"({"studioUrl": "a", "studio_url": "a"})",
      R"({"studioId": -1})",
      R"({"studioId": 2.5})",
      R"({"studioName": 12})",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_json<StudioInfo>(text).ok()) << text;
}

// The tokens object may be null, but once present it needs its expiry. The error names the inner
// key directly, without a "tokens" prefix.
TEST(AuthRecordsJson, TokensMustBeCompleteWhenPresent) {
  EXPECT_TRUE(parse_json<AuthData>(R"({"tokens": {"access_token": "a", "expires_at": 1}})").ok());
  EXPECT_TRUE(parse_json<AuthData>(R"({"tokens": null})").ok());
  auto no_expiry = parse_json<AuthData>(R"({"tokens": {"access_token": "a"}})");
  EXPECT_THAT(no_expiry.error(), StartsWith(R"(missing field "expires_at")"));
  auto bad_expiry = parse_json<AuthData>(R"({"tokens": {"access_token": "a", "expires_at": -1}})");
  EXPECT_THAT(bad_expiry.error(), StartsWith(R"(invalid type for "expires_at")"));
}

TEST(AuthRecordsJson, AdminFlagDefaultsToFalseButIsNeverNull) {
  auto empty = parse_json<AuthData>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, AuthData{});
  auto null_flag = parse_json<AuthData>(R"({"adminUnlocked": null})");
  EXPECT_THAT(null_flag.error(), StartsWith(R"(invalid type for "adminUnlocked")"));
}

// The text is laid over a base: keys it names win, and the rest keep the base's values, such as
// the 10000 ms keepalive period. The base itself is left unchanged, which its retry delay of 2000
// shows next to the 20 that was read.
TEST(ServiceSettingsFile, KeysPresentOverrideTheBase) {
  ServiceSettings base = build_service_settings();
  auto read = parse_service_settings(
      R"({"api_base_url": "https://api.example.test", "connect_to": "127.0.0.1:9",
          "read_timeout_ms": 250, "retry_delay_ms": 20, "max_answer_bytes": 4096,
          "comment": "ignored"})",
      base);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->api_base_url, "https://api.example.test");
  EXPECT_EQ(read->connect_to, "127.0.0.1:9");
  EXPECT_EQ(read->read_timeout_ms, 250);
  EXPECT_EQ(read->retry_delay_ms, 20);
  EXPECT_EQ(read->keepalive_period_ms, 10000);
  EXPECT_EQ(read->max_answer_bytes, 4096u);
  EXPECT_EQ(read->max_catalog_bytes, base.max_catalog_bytes);
  EXPECT_EQ(base.retry_delay_ms, 2000);
  EXPECT_EQ(read->auth_base_url, base.auth_base_url);
  EXPECT_EQ(read->app_key, base.app_key);

  // Numbers must be JSON integers, so text and fractions are refused instead of converted. Null
  // does not mean "keep the base", and the top level must be an object.
  const char* refused[] = {R"({"read_timeout_ms": "250"})", R"({"read_timeout_ms": 2.5})",
                           R"({"ca_file": null})", R"({"app_key": "a", "app_key": "b"})", "[]"};
  for (const char* text : refused) EXPECT_FALSE(parse_service_settings(text, base).ok()) << text;
}

// A suite of its own, because googletest does not let TEST and TEST_F share a suite name and
// ServiceSettingsFile already uses TEST.
class ServiceSettingsFileOnDisk : public test::SandboxTest {};

TEST_F(ServiceSettingsFileOnDisk, LoadsTheFileOrSaysWhyNot) {
  sandbox.write_file("settings.json", R"({"storage_host": "s.example.test"})");
  auto read = load_service_settings_file(sandbox.path("settings.json").string(), {});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->storage_host, "s.example.test");

  // The error has to name the file, so that a wrong path can be recognized from the message alone.
  auto missing = load_service_settings_file(sandbox.path("none.json").string(), {});
  EXPECT_THAT(missing.error(), HasSubstr("none.json"));
  // The parser's message must come through the file loader, so a bad key is still named.
  sandbox.write_file("bad.json", R"({"storage_host": 1})");
  auto bad = load_service_settings_file(sandbox.path("bad.json").string(), {});
  EXPECT_THAT(bad.error(), HasSubstr(R"(invalid type for "storage_host")"));
}

}  // namespace
}  // namespace orv
