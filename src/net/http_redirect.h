// Redirects, followed by the client itself rather than by libcurl, so that
// credentials never leave the origin they were meant for: libcurl would send
// every custom header to whatever host a redirect names.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "net/http_types.h"

namespace orv {

// Redirects followed for one request before it fails.
inline constexpr int kMaxRedirects = 10;

// The Location of a response that is to be followed (301, 302, 303, 307 or
// 308 naming a Location); none for every other response.
std::optional<std::string> redirect_location(const HttpResponse& head);

// The request to send next when `from` (its url already carrying its query)
// was answered with `status` and `location`. Relative locations resolve
// against from.url. Fails for a location that is not an http(s) URL. 303
// turns every method but HEAD into a GET, and so do 301 and 302 a POST; a
// GET carries no body. Credentials go along only to the same scheme, host
// and port; a request that still carries a body fails to follow elsewhere.
Result<HttpRequest> follow_redirect(const HttpRequest& from, int status,
                                    const std::string& location);

// "https://host:443": scheme, lowercase host and port (the scheme's default
// when none is written); none for a URL that does not parse.
std::optional<std::string> origin_of(const std::string& url);

// Whether two absolute URLs share scheme, host and port.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace orv
