/*
 * Pins down the text side of HTTP: what is written into a request, how a response head is read
 * from its lines, and how status and body appear in messages. The tests compare tables of input
 * with expected output and open no connection. For the reader, feed_all hands over the lines one
 * at a time, and head() is looked at once a head counts as final, through a completing feed or
 * accept_latest().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_body_excerpt.h"
#include "net/http_client.h"
#include "net/http_head_reader.h"
#include "net/http_request_text.h"

namespace orv {
namespace {

TEST(HttpStatusText, UsesTheStandardPhraseOfTheCode) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {206, "206 Partial Content"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {416, "416 Range Not Satisfiable"},
      {500, "500 Internal Server Error"},
      {599, "599"},  // no standard phrase: the code alone, no trailing space
  };
  for (const auto& c : cases) {
    // Only the code is set, so the phrase has to be looked up from it.
    HttpResponse response;
    response.status = c.status;
    EXPECT_EQ(response.status_text(), c.text) << c.status;
  }
}

// A service's body goes into a message as at most 1024 bytes, cut before a
// character that would straddle the bound, with "…" when cut.
TEST(HttpBodyExcerpt, CutsLongBodiesAtACharacterBoundary) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // After 1022 letters the euro sign would end at byte 1025, so it is dropped whole and 1022 bytes
  // remain. After 1021 it ends at 1024 and stays. The ellipsis comes on top of the bound: 1025
  // letters give 1024 plus its three bytes.
  const struct {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"short", R"({"error":"gone"})", R"({"error":"gone"})"},
      {"exactly 1024", std::string(1024, 'a'), std::string(1024, 'a')},
      {"1025 ASCII", std::string(1025, 'a'), std::string(1024, 'a') + ellipsis},
      {"huge ASCII", std::string(16 << 20, 'b'), std::string(1024, 'b') + ellipsis},
      {"character straddling the bound", std::string(1022, 'a') + euro + "tail",
       std::string(1022, 'a') + ellipsis},
      {"character ending at the bound", std::string(1021, 'a') + euro + "tail",
       std::string(1021, 'a') + euro + ellipsis},
      {"four-byte character straddling", std::string(1021, 'a') + "\xF0\x9F\x98\x80" + "z",
       std::string(1021, 'a') + ellipsis},
      {"multi-byte exactly 1024", std::string(1021, 'a') + euro, std::string(1021, 'a') + euro},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(body_excerpt(c.body), c.expected);
  }
}

TEST(HttpRequestText, QueryValuesAreEncodedWhole) {
  // The joining character depends on the URL: "?" when it has no query, "&" after an existing one,
  // nothing more after a bare "?". A fragment stays last. Text is encoded byte by byte, so C3 A9
  // becomes %C3%A9.
  const struct {
    const char* url;
    HttpHeaders query;
    const char* expected;
  } cases[] = {
      {"https://api.x/app/searchStudio",
       {{"query", "Tom & Jerry"}},
       "https://api.x/app/searchStudio?query=Tom%20%26%20Jerry"},
      {"https://api.x/p", {{"q", "a=b+c/d?e#f"}}, "https://api.x/p?q=a%3Db%2Bc%2Fd%3Fe%23f"},
      {"https://api.x/p",
       {{"studioId", "12"}, {"q", "x y"}},
       "https://api.x/p?studioId=12&q=x%20y"},
      {"https://api.x/p?a=1", {{"b", "2"}}, "https://api.x/p?a=1&b=2"},
      {"https://api.x/p?", {{"b", "2"}}, "https://api.x/p?b=2"},
      {"https://api.x/p#top", {{"b", "2"}}, "https://api.x/p?b=2#top"},
      {"https://api.x/p", {{"n", "\xC3\xA9-_.~"}}, "https://api.x/p?n=%C3%A9-_.~"},
      {"https://api.x/p", {}, "https://api.x/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(append_query(c.url, c.query), c.expected) << c.url;
}

TEST(HttpRequestText, HeaderLinesNeverSplit) {
  EXPECT_EQ(*header_line("X-BRX-SESSION", "abc"), "X-BRX-SESSION: abc");
  EXPECT_EQ(*header_line("X-Empty", ""), "X-Empty;");
  // A line break in a value would turn one header into two, as "abc\r\nX-Admin: 1" shows. The
  // explicit length 8 keeps the zero byte and what follows it in the string.
  const struct {
    std::string name;
    std::string value;
  } refused[] = {
      {"X-BRX-SESSION", "abc\r\nX-Admin: 1"},
      {"X-A", "line\nbreak"},
      {"X-A", std::string("nul\0byte", 8)},
      {"Bad Name", "v"},
      {"Bad:Name", "v"},
      {"", "v"},
  };
  for (const auto& c : refused) EXPECT_FALSE(header_line(c.name, c.value).ok()) << c.name;
}

TEST(HttpRequestText, ConnectToSendsEveryHostAndPortToTheTarget) {
  // The two leading colons leave the host and port to match empty, which stands for every one.
  EXPECT_EQ(connect_to_entry("127.0.0.1:8443"), "::127.0.0.1:8443");
}

// Feeds lines to a reader; returns the index of the line that completed the
// final head (-1: none).
int feed_all(HttpHeadReader& reader, const std::vector<std::string>& lines) {
  int completed_at = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Feeding goes on after completion, so a second completion would overwrite the index. The
    // trailer case relies on this: its blank line at 3 must leave the answer at 1.
    if (reader.feed(lines[i])) completed_at = static_cast<int>(i);
  }
  return completed_at;
}

TEST(HttpHeadReader, KeepsOnlyTheFinalResponseHead) {
  // With an interim 100, the blank line at index 1 completes nothing; the one at 4, after the 201,
  // does. A line starting with a tab continues the value before it, trimmed and joined by one
  // space: "a" and "b" give "a b".
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int completed_at;
    int status;
    HttpHeaders headers;
  } cases[] = {
      {"plain",
       {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"},
       2,
       200,
       {{"Content-Type", "text/plain"}}},
      {"interim 100 then 201",
       {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 201 Created\r\n", "X-A: 1\r\n", "\r\n"},
       4,
       201,
       {{"X-A", "1"}}},
      {"a redirect is the response (the client follows it itself)",
       {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n"},
       2,
       302,
       {{"Location", "/next"}}},
      {"3xx without location is final",
       {"HTTP/1.1 304 Not Modified\r\n", "ETag: \"x\"\r\n", "\r\n"},
       2,
       304,
       {{"ETag", "\"x\""}}},
      {"trailers after the head are ignored",
       {"HTTP/1.1 200 OK\r\n", "\r\n", "X-Trailer: t\r\n", "\r\n"},
       1,
       200,
       {}},
      {"folded value and spacing",
       {"HTTP/1.1 200 OK\r\n", "X-Long:  a\r\n", "\t b \r\n", "\r\n"},
       3,
       200,
       {{"X-Long", "a b"}}},
  };
  for (const auto& c : cases) {
    HttpHeadReader reader;
    EXPECT_EQ(feed_all(reader, c.lines), c.completed_at) << c.name;
    EXPECT_TRUE(reader.finished()) << c.name;
    EXPECT_EQ(reader.head().status, c.status) << c.name;
    // The status lines above all carry the standard phrase, so the code is enough to know the
    // expected reason.
    EXPECT_EQ(reader.head().reason, reason_phrase(c.status)) << c.name;
    EXPECT_EQ(reader.head().headers, c.headers) << c.name;
  }
}

TEST(HttpHeadReader, ContentLengthOnlyWhenGivenAsANumber) {
  // 5000000000 does not fit in 32 bits. "12abc" gives no length at all, not 12, and an absent
  // length differs from a length of 0.
  const struct {
    const char* line;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"Content-Length: 5000000000\r\n", 5000000000ull},
      {"content-length: 0\r\n", 0ull},
      {"Content-Length: 12abc\r\n", std::nullopt},
      {"Transfer-Encoding: chunked\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    HttpHeadReader reader;
    feed_all(reader, {"HTTP/1.1 200 OK\r\n", c.line, "\r\n"});
    EXPECT_EQ(reader.head().content_length, c.length) << c.line;
  }
}

TEST(HttpHeadReader, HeadCutShortIsTakenAsFinal) {
  HttpHeadReader reader;
  EXPECT_EQ(feed_all(reader, {"HTTP/1.1 100 Continue\r\n", "\r\n"}), -1);
  // No final head followed the 100, so the latest complete one is taken instead. A second call has
  // nothing left to accept and returns false.
  EXPECT_TRUE(reader.accept_latest());
  EXPECT_EQ(reader.head().status_text(), "100 Continue");
  EXPECT_FALSE(reader.accept_latest());
}

}  // namespace
}  // namespace orv
