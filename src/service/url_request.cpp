/*
 * Exchanges the key of a stored file for a download URL with one request made under the session.
 * request_download_url sends what url_request builds and, on a success status, hands the body to
 * url_from_answer. A failure at any stage comes back as text that names the stage.
 */
#include "service/url_request.h"

#include <nlohmann/json.hpp>

#include "json/json_reader.h"
#include "net/http_body_excerpt.h"
#include "net/http_client.h"
#include "service/answer_fields.h"
#include "service/service_request.h"

namespace orv {
namespace {

HttpRequest url_request(const ServiceSettings& settings, const std::string& session_id,
                        std::optional<std::uint64_t> studio_id, const std::string& key) {
  HttpRequest request = session_request(settings, session_id, "/app/download/url");
  // Without a studio the parameter is left out entirely, not sent empty.
  if (studio_id) request.query.emplace_back("studioId", std::to_string(*studio_id));
  // By default dump() throws on invalid UTF-8. The replace handler writes U+FFFD for the bad
  // bytes, so such a key still makes a request instead of an exception.
  set_json_body(request, nlohmann::json{{"key", key}}.dump(
                             -1, ' ', false, nlohmann::json::error_handler_t::replace));
  return request;
}

Result<std::string> url_from_answer(const std::string& body) {
  // The bounded reader: no answer nests deeper than it allows.
  Result<nlohmann::json> answer = parse_json<nlohmann::json>(body);
  if (!answer) return fail("Failed to parse URL response: " + answer.error());
  std::optional<std::string> url = string_member(*answer, "url");
  if (!url) return fail("URL missing from response");
  return *url;
}

}  // namespace

Result<std::string> request_download_url(const ServiceSettings& settings,
                                         const std::string& session_id,
                                         std::optional<std::uint64_t> studio_id,
                                         const std::string& key) {
  Result<HttpResponse> answer =
      http_client(settings).send(url_request(settings, session_id, studio_id, key));
  if (!answer) return fail("URL request failed: " + answer.error());
  if (!answer->success()) {
    // A failed answer need not be JSON, so its body is quoted as an excerpt and not parsed.
    return fail("URL request failed (" + answer->status_text() +
                "): " + body_excerpt(answer->body));
  }
  return url_from_answer(answer->body);
}

}  // namespace orv
