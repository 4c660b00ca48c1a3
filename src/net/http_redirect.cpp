/*
 * Decides whether an answer is a redirect and builds the request that follows it, using libcurl's
 * URL parser for every split and comparison. The client calls redirect_location() on a head and,
 * if that yields a value, passes it to follow_redirect(), which resolves it, adjusts method and
 * body, and then applies the origin rule. Origins are compared as normalised text from
 * origin_of(), which also serves as the handle pool's key.
 */
#include "net/http_redirect.h"

#include <curl/curl.h>

#include <strings.h>
#include <memory>

namespace orv {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl allocates the text, so it is copied and released with curl_free. A part the URL lacks
// gives nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

// Null both when the handle cannot be made and when the text does not parse.
Url parsed(const std::string& text) {
  Url url(curl_url());
  if (url && curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) url.reset();
  return url;
}

bool becomes_get(const std::string& method, int status) {
  if (status == 303) return method != "HEAD";
  return (status == 301 || status == 302) && method == "POST";
}

}  // namespace

std::optional<std::string> redirect_location(const HttpResponse& head) {
  switch (head.status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      break;
    default:
      return std::nullopt;
  }
  for (const auto& [name, value] : head.headers) {
    if (strcasecmp(name.c_str(), "Location") == 0 && !value.empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::string> origin_of(const std::string& text) {
  Url url = parsed(text);
  if (!url) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  for (char& c : *host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return *scheme + "://" + *host + ":" + *port;
}

bool same_origin(const std::string& a, const std::string& b) {
  auto first = origin_of(a);
  // Testing `first` keeps two unparseable URLs, both nullopt, from counting as equal.
  return first && first == origin_of(b);
}

Result<HttpRequest> follow_redirect(const HttpRequest& from, int status,
                                    const std::string& location) {
  Url url = parsed(from.url);
  if (!url) return fail("Cannot follow a redirect from " + from.url);
  // Resolved against the current URL; the Location's own query stays.
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return fail("Invalid redirect location: " + location);
  }
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto next_url = part(url.get(), CURLUPART_URL);
  if (!scheme || !next_url) return fail("Invalid redirect location: " + location);
  if (*scheme != "http" && *scheme != "https") {
    return fail("Redirect to a protocol that is not allowed: " + *scheme);
  }

  HttpRequest next = from;
  next.url = *next_url;
  next.query.clear();
  // Must come before the origin check: a POST answered with 302 loses its body here and may go
  // elsewhere, while one answered with 307 keeps it and is refused there.
  if (becomes_get(from.method, status)) {
    next.method = "GET";
    next.body.reset();
    std::erase_if(next.headers, [](const auto& header) {
      return strcasecmp(header.first.c_str(), "Content-Type") == 0;
    });
  }
  if (!same_origin(from.url, next.url)) {
    // A body may hold credentials too (a password): it goes to no other origin.
    if (next.body) return fail("Redirect of a request body to another origin refused");
    // Later hops are built from this request, so a redirect back to the first origin does not
    // restore them.
    next.credentials.clear();
  }
  return next;
}

}  // namespace orv
