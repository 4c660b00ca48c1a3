// Both sign-in endpoints: the auth host's and the API host's legacy one.
#include "standin/routes.h"

namespace orv::standin {
namespace {

struct Credentials {
  std::string email;
  std::string password;
};

// Both members must be present and be strings, since get<std::string>() throws on any other JSON
// type. Other members are ignored, and the values themselves are not judged here.
std::optional<Credentials> read_credentials(const nlohmann::json& body) {
  auto email = body.find("email");
  auto password = body.find("password");
  if (email == body.end() || password == body.end() || !email->is_string() ||
      !password->is_string()) {
    return std::nullopt;
  }
  return Credentials{email->get<std::string>(), password->get<std::string>()};
}

}  // namespace

// The checks run in a fixed order, and the first that fails decides the answer: application key
// 401, content type 415, body and credentials 400, platform 400, account 401. A request with
// several faults therefore reports only the earliest.
Reply auth_login(const World& world, const httplib::Request& req) {
  // A missing header reads as an empty string, which would equal an app_key left unset. The
  // has_header test rejects that request all the same.
  if (!req.has_header("X-BRX-APP-KEY") ||
      req.get_header_value("X-BRX-APP-KEY") != world.options().app_key) {
    return error_reply(401, "Invalid application key");
  }
  if (!has_json_content_type(req)) return error_reply(415, "Expected a JSON body");
  auto body = json_object_body(req);
  // Credentials exist only when the body parsed, so once they have been checked, body can be
  // dereferenced for the platform.
  auto credentials = body ? read_credentials(*body) : std::nullopt;
  if (!credentials) return error_reply(400, "Invalid request");
  auto platform = body->find("platform");
  if (platform == body->end() || !platform->is_string())
    return error_reply(400, "Missing platform");

  const Account* account = world.sign_in(credentials->email, credentials->password, false);
  if (account == nullptr) return error_reply(401, "Invalid credentials");
  nlohmann::ordered_json user = {{"email", account->email}, {"name", account->name}};
  // The picture member is present for every account, as JSON null when there is none.
  user["picture"] = account->picture ? nlohmann::ordered_json(*account->picture) : nullptr;
  return json_reply(200, {{"session_id", world.session_of(*account)}, {"user", user}});
}

// Unlike auth_login, this asks for no application key or platform, passes true to sign_in, gives
// "message" to each error reply and returns a user without a picture.
Reply legacy_login(const World& world, const httplib::Request& req) {
  if (!has_json_content_type(req)) return error_reply(415, "Expected a JSON body", "message");
  auto body = json_object_body(req);
  auto credentials = body ? read_credentials(*body) : std::nullopt;
  if (!credentials) return error_reply(400, "Invalid request", "message");
  const Account* account = world.sign_in(credentials->email, credentials->password, true);
  if (account == nullptr) return error_reply(401, "Invalid email or password", "message");
  return json_reply(200, {{"session_id", world.session_of(*account)},
                          {"user", {{"email", account->email}, {"name", account->name}}}});
}

// The path is compared before the method, so a GET to an unknown path is answered as not found and
// only the login path can answer that the method is not allowed.
Reply route_auth(const World& world, const httplib::Request& req) {
  if (req.path != "/api/auth/login") return not_found();
  if (req.method != "POST") return method_not_allowed();
  return auth_login(world, req);
}

}  // namespace orv::standin
