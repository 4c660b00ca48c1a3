// The stand-in's endpoints, one function per host, and what they share.
#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "standin/reply.h"
#include "standin/world.h"

namespace orv::standin {

// Routes by the Host header's name (lowercase, without port).
Reply route(const World& world, const httplib::Request& req, const std::string& host);

Reply route_auth(const World& world, const httplib::Request& req);
Reply route_api(const World& world, const httplib::Request& req);
Reply route_storage(const World& world, const httplib::Request& req, const std::string& host);
Reply route_updates(const World& world, const httplib::Request& req, const std::string& host);
Reply route_media(const World& world, const httplib::Request& req, const Studio& studio,
                  const std::string& host);

Reply auth_login(const World& world, const httplib::Request& req);
Reply legacy_login(const World& world, const httplib::Request& req);

bool is_read(const httplib::Request& req);  // GET or HEAD
bool has_json_content_type(const httplib::Request& req);
// The body as a JSON object; nullopt when it is not one.
std::optional<nlohmann::json> json_object_body(const httplib::Request& req);
inline Reply not_found(std::string_view what = "Not found") {
  return error_reply(404, what);
}
inline Reply method_not_allowed() {
  return error_reply(405, "Method not allowed");
}

}  // namespace orv::standin
