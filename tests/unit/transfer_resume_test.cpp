// When a kept part file may be continued: the validator taken from the answer
// that starts it, and the 206 answers that continue it.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <optional>
#include <string>

#include "download/transfer_file.h"
#include "download/transfer_resume.h"
#include "support/sandbox.h"

namespace orv {
namespace {

HttpResponse head_with(int status, HttpHeaders headers) {
  HttpResponse head;
  head.status = status;
  head.headers = std::move(headers);
  return head;
}

const std::string kDate = "Tue, 02 Jan 2024 03:04:05 GMT";

TEST(TransferResume, TheValidatorIsAStrongEtagElseLastModified) {
  const struct {
    const char* name;
    HttpHeaders headers;
    std::optional<std::string> expected;
  } cases[] = {
      {"strong ETag wins", {{"ETag", "\"v1\""}, {"Last-Modified", kDate}}, "\"v1\""},
      {"header names in any case", {{"etag", "\"v1\""}}, "\"v1\""},
      {"weak ETag: the date", {{"ETag", "W/\"v1\""}, {"Last-Modified", kDate}}, kDate},
      {"weak ETag alone: none", {{"ETag", "W/\"v1\""}}, std::nullopt},
      {"unquoted ETag: the date", {{"ETag", "v1"}, {"Last-Modified", kDate}}, kDate},
      {"date alone", {{"Last-Modified", kDate}}, kDate},
      {"neither", {{"Content-Length", "10"}}, std::nullopt},
      {"control character", {{"ETag", "\"v\x01\""}}, std::nullopt},
      {"too long", {{"ETag", "\"" + std::string(600, 'v') + "\""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validator_of(head_with(200, c.headers)), c.expected);
  }
  // A value read back from the part file goes out only in a sendable form.
  EXPECT_TRUE(usable_validator("\"v1\""));
  EXPECT_TRUE(usable_validator(kDate));
  EXPECT_FALSE(usable_validator(""));
  EXPECT_FALSE(usable_validator("W/\"v1\""));
  EXPECT_FALSE(usable_validator("\"v1\"\r\nX-Injected: 1"));
  EXPECT_FALSE(usable_validator("\"v1"));
}

TEST(TransferResume, ContentRangeForms) {
  const struct {
    const char* value;
    std::optional<ContentRange> expected;
  } cases[] = {
      {"bytes 400-999/1000", ContentRange{400, 999, 1000}},
      {"BYTES  400-999/1000 ", ContentRange{400, 999, 1000}},
      {"bytes 400-999/*", ContentRange{400, 999, std::nullopt}},
      {"bytes 400-999", std::nullopt},  // no total at all
      {"bytes */1000", std::nullopt},   // the form of a 416
      {"bytes 400-399/1000", std::nullopt},
      {"bytes 400-1000/1000", std::nullopt},
      {"bytes -5-999/1000", std::nullopt},
      {"items 400-999/1000", std::nullopt},
      {"bytes=400-999/1000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<ContentRange> got = parse_content_range(c.value);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->first, c.expected->first);
    EXPECT_EQ(got->last, c.expected->last);
    EXPECT_EQ(got->total, c.expected->total);
  }
}

// A 206 continues a part file of 400 bytes of a 1000-byte file only when it
// starts at byte 400 and is of a file of that size and that validator.
TEST(TransferResume, ARangeContinuesOnlyTheSameFileAtTheSameByte) {
  const struct {
    const char* name;
    HttpHeaders headers;
    std::uint64_t size;
    std::optional<std::string> kept;
    bool continues;
  } cases[] = {
      {"starts at the offset", {{"Content-Range", "bytes 400-999/1000"}}, 1000, std::nullopt, true},
      {"starts earlier", {{"Content-Range", "bytes 300-899/1000"}}, 1000, std::nullopt, false},
      {"starts later", {{"Content-Range", "bytes 500-999/1000"}}, 1000, std::nullopt, false},
      {"other total", {{"Content-Range", "bytes 400-1199/1200"}}, 1000, std::nullopt, false},
      {"other total, size unknown",
       {{"Content-Range", "bytes 400-1199/1200"}},
       0,
       std::nullopt,
       true},
      // An unknown total contradicts nothing; the size check at the end
      // still holds the length.
      {"unknown total", {{"Content-Range", "bytes 400-999/*"}}, 1000, std::nullopt, true},
      {"no Content-Range", {}, 1000, std::nullopt, false},
      {"malformed", {{"Content-Range", "bytes 400-999"}}, 1000, std::nullopt, false},
      {"same ETag",
       {{"Content-Range", "bytes 400-999/1000"}, {"ETag", "\"v1\""}},
       1000,
       "\"v1\"",
       true},
      {"other ETag",
       {{"Content-Range", "bytes 400-999/1000"}, {"ETag", "\"v2\""}},
       1000,
       "\"v1\"",
       false},
      {"ETag kept, none sent", {{"Content-Range", "bytes 400-999/1000"}}, 1000, "\"v1\"", true},
      {"other date",
       {{"Content-Range", "bytes 400-999/1000"},
        {"Last-Modified", "Wed, 03 Jan 2024 03:04:05 GMT"}},
       1000,
       kDate,
       false},
      {"same date, ETag sent too",
       {{"Content-Range", "bytes 400-999/1000"}, {"ETag", "\"v9\""}, {"Last-Modified", kDate}},
       1000,
       kDate,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(range_continues(head_with(206, c.headers), 400, c.size, c.kept), c.continues);
  }
}

}  // namespace
}  // namespace orv
