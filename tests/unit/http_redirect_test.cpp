/*
 * Covers the two steps of following a redirect. redirect_location decides from status and headers
 * whether there is somewhere to go, and follow_redirect builds the next request from the old one,
 * the status and that location. The tables fix what survives the step: method, body and its type,
 * and the credentials, which stay only within the same scheme, host and port. Requests that must
 * not be sent on come back as an error.
 */
#include <gtest/gtest.h>

#include "net/http_redirect.h"

namespace orv {
namespace {

// The credentials sit apart from the two plain headers, so a test can tell whether they were
// dropped without looking through the header list.
HttpRequest post_with_session() {
  HttpRequest request;
  request.method = "POST";
  request.url = "https://api.example/app/download/url?studioId=7";
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "*/*"}};
  request.credentials = {{"X-Session", "secret"}};
  request.body = R"({"key":"k"})";
  return request;
}

TEST(HttpRedirect, OnlyTheFiveRedirectStatusesWithALocationAreFollowed) {
  const struct {
    int status;
    HttpHeaders headers;
    // No value means the response is final. The header name matches in any letter case, and an
    // empty Location counts as none.
    std::optional<std::string> location;
  } cases[] = {
      {301, {{"Location", "/a"}}, "/a"},         {302, {{"location", "/b"}}, "/b"},
      {303, {{"LOCATION", "/c"}}, "/c"},         {307, {{"Location", "/d"}}, "/d"},
      {308, {{"Location", "/e"}}, "/e"},         {300, {{"Location", "/f"}}, std::nullopt},
      {304, {{"Location", "/g"}}, std::nullopt}, {302, {}, std::nullopt},
      {302, {{"Location", ""}}, std::nullopt},   {200, {{"Location", "/h"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    HttpResponse head;
    head.status = c.status;
    head.headers = c.headers;
    EXPECT_EQ(redirect_location(head), c.location) << c.status;
  }
}

TEST(HttpRedirect, NextRequestFollowsTheRulesOfEachStatus) {
  const struct {
    const char* name;
    HttpRequest from;
    int status;
    // A relative location is resolved against the old URL: "done?x=1" replaces the last segment
    // "url" together with its studioId query, giving /app/download/done?x=1.
    std::string location;
    std::string url;
    std::string method;
    bool body;
    bool credentials;
    // Counts the plain headers left: 2 while the body is kept, 1 when Content-Type goes away with
    // it.
    std::size_t headers;
  } cases[] = {
      {"relative path, same origin", post_with_session(), 307, "/v2/url",
       "https://api.example/v2/url", "POST", true, true, 2},
      {"303 makes a GET without body or its type", post_with_session(), 303, "done?x=1",
       "https://api.example/app/download/done?x=1", "GET", false, true, 1},
      {"302 turns a POST into a GET", post_with_session(), 302, "https://api.example/x",
       "https://api.example/x", "GET", false, true, 1},
      {"GET elsewhere goes without credentials", post_with_session(), 303,
       "https://other.example/x", "https://other.example/x", "GET", false, false, 1},
      {"another port is another origin", post_with_session(), 302, "https://api.example:8443/x",
       "https://api.example:8443/x", "GET", false, false, 1},
      {"the default port written out is the same origin", post_with_session(), 302,
       "https://API.example:443/x", "https://API.example:443/x", "GET", false, true, 1},
      {"plain http is another origin", post_with_session(), 302, "http://api.example/x",
       "http://api.example/x", "GET", false, false, 1},
  };
  for (const auto& c : cases) {
    Result<HttpRequest> next = follow_redirect(c.from, c.status, c.location);
    // This has to stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(next.ok()) << c.name << ": " << next.error();
    EXPECT_EQ(next->url, c.url) << c.name;
    EXPECT_EQ(next->method, c.method) << c.name;
    EXPECT_EQ(next->body.has_value(), c.body) << c.name;
    EXPECT_EQ(!next->credentials.empty(), c.credentials) << c.name;
    EXPECT_EQ(next->headers.size(), c.headers) << c.name;
    EXPECT_TRUE(next->query.empty()) << c.name;
  }
}

TEST(HttpRedirect, RefusesOtherSchemesAndBodiesForOtherOrigins) {
  // 307 and 308 keep the POST and its body, which is why another origin is refused here, while a
  // 302 or 303 to one passes in the table above as a GET without a body. The last location has an
  // unclosed bracket, so it names no host.
  const struct {
    const char* location;
    int status;
  } cases[] = {
      {"file:///etc/passwd", 302},
      {"ftp://api.example/x", 301},
      {"gopher://api.example/x", 302},
      {"https://other.example/x", 307},  // would carry the body elsewhere
      {"https://other.example/x", 308},
      {"http://[::1", 302},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(follow_redirect(post_with_session(), c.status, c.location).ok()) << c.location;
  }
}

}  // namespace
}  // namespace orv
