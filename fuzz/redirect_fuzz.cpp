// Following a redirect must never leave http(s), and credentials and bodies
// must never reach an origin other than the one they were meant for. The
// first byte picks the status and the request; the rest is the Location.
#include <array>
#include <string>

#include "fuzz_check.h"
#include "net/http_redirect.h"

namespace {

constexpr std::array<int, 5> kStatuses = {301, 302, 303, 307, 308};

orv::HttpRequest request_for(std::uint8_t choice) {
  orv::HttpRequest request;
  request.url = (choice & 0x08) != 0 ? "http://api.example:8080/app/x?studioId=7"
                                     : "https://api.example/app/download/url";
  request.headers = {{"Content-Type", "application/json"}};
  request.credentials = {{"X-Session", "secret"}};
  if ((choice & 0x10) != 0) {
    request.method = "POST";
    request.body = "{\"password\":\"secret\"}";
  } else if ((choice & 0x20) != 0) {
    request.method = "HEAD";
  }
  return request;
}

bool is_http(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int status = kStatuses[data[0] % kStatuses.size()];
  const orv::HttpRequest from = request_for(data[0]);
  const std::string location(orv::fuzz::as_text(data + 1, size - 1));

  orv::Result<orv::HttpRequest> next = orv::follow_redirect(from, status, location);
  if (!next) return 0;
  ORV_FUZZ_CHECK(is_http(next->url));
  ORV_FUZZ_CHECK(next->query.empty());
  const bool same = orv::same_origin(from.url, next->url);
  ORV_FUZZ_CHECK(same == orv::same_origin(next->url, from.url));
  ORV_FUZZ_CHECK(next->credentials.empty() != same);
  if (next->body) ORV_FUZZ_CHECK(same && next->method == from.method);
  ORV_FUZZ_CHECK(next->method == from.method || next->method == "GET");
  return 0;
}
