/*
 * Chooses the endpoint function by host name and holds the request checks that the endpoints
 * share.
 */
#include "standin/routes.h"

#include <cctype>

namespace orv::standin {

Reply route(const World& world, const httplib::Request& req, const std::string& host) {
  if (host == world.host("auth")) return route_auth(world, req);
  if (host == world.host("api")) return route_api(world, req);
  if (host == world.host("storage")) return route_storage(world, req, host);
  if (host == world.host("updates")) return route_updates(world, req, host);
  // The leading dot and the strict length test demand a non-empty label before the domain. The
  // fixed hosts above are matched first and so win over a studio label.
  std::string suffix = "." + world.options().public_domain;
  if (host.size() > suffix.size() && host.ends_with(suffix)) {
    std::string label = host.substr(0, host.size() - suffix.size());
    // A label with a dot is not looked up, so "a.b" before the domain ends as an unknown host.
    const Studio* studio =
        label.find('.') == std::string::npos ? world.studio_by_url(label) : nullptr;
    if (studio != nullptr) return route_media(world, req, *studio, host);
  }
  return not_found("Unknown host");
}

bool is_read(const httplib::Request& req) {
  return req.method == "GET" || req.method == "HEAD";
}

bool has_json_content_type(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A prefix test, so parameters such as "; charset=utf-8" are accepted.
  return type.rfind("application/json", 0) == 0;
}

std::optional<nlohmann::json> json_object_body(const httplib::Request& req) {
  // With exceptions off, a syntax error yields a discarded value, which is not an object and so
  // also gives nullopt.
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) return std::nullopt;
  return body;
}

}  // namespace orv::standin
