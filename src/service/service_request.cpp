/*
 * Builds requests in layers: request_to joins the URL, api_request and auth_host_request choose
 * the host, session_request adds the session, and catalog_request adds the query and a larger body
 * limit. Nothing is sent here. The keys and session ids go into credentials, apart from the
 * ordinary headers.
 */
#include "service/service_request.h"

#include <utility>

namespace orv {

namespace {

constexpr const char* kSessionHeader = "X-BRX-SESSION";
constexpr const char* kAppKeyHeader = "X-BRX-APP-KEY";

HttpRequest request_to(std::string base, std::string_view path) {
  HttpRequest request;
  request.url = std::move(base);
  // Joined as they stand, with no slash added or removed between base and path.
  request.url += path;
  return request;
}

}  // namespace

HttpRequest api_request(const ServiceSettings& settings, std::string_view path) {
  return request_to(settings.api_base_url, path);
}

HttpRequest session_request(const ServiceSettings& settings, const std::string& session_id,
                            std::string_view path) {
  HttpRequest request = api_request(settings, path);
  request.credentials = {{kSessionHeader, session_id}};
  return request;
}

HttpRequest auth_host_request(const ServiceSettings& settings, std::string_view path) {
  HttpRequest request = request_to(settings.auth_base_url, path);
  request.credentials = {{kAppKeyHeader, settings.app_key}};
  return request;
}

HttpRequest catalog_request(const ServiceSettings& settings, const std::string& session_id,
                            std::optional<std::uint64_t> studio_id) {
  HttpRequest request = session_request(settings, session_id, "/app/download/catalog");
  // Without an id the query is left out altogether, rather than sent empty.
  if (studio_id) request.query = {{"studioId", std::to_string(*studio_id)}};
  // A large studio's catalog is far longer than any other answer.
  request.max_body_bytes = settings.max_catalog_bytes;
  return request;
}

void set_json_body(HttpRequest& request, std::string json_body) {
  request.method = "POST";
  // Replaces the whole header list, so other headers have to be added after this call; credentials
  // are not touched.
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(json_body);
}

}  // namespace orv
