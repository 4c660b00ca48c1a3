#include "service/sign_in.h"

#include "auth/auth_view.h"
#include "auth/credential_file.h"
#include "json/json_reader.h"
#include "net/http_client.h"

#include <variant>

namespace orv {

namespace {

constexpr const char* kLoginFailed = "Login failed";

// A successful sign-in before the studio lookup.
struct SignedIn {
  std::string provider;
  std::string session_id;
  UserProfile profile;
};

// Either a session, or the outcome {"success": false, "error": ...}.
using Attempt = std::variant<SignedIn, std::string>;

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

UserProfile profile_from(const nlohmann::json& body, bool with_picture) {
  nlohmann::json user = body.is_object() ? body.value("user", nlohmann::json()) : nlohmann::json();
  UserProfile profile;
  profile.email = string_member(user, "email");
  profile.name = string_member(user, "name");
  if (with_picture) profile.picture = string_member(user, "picture");
  return profile;
}

Result<HttpResponse> post_json(const ServiceSettings& settings, const std::string& url,
                               const nlohmann::ordered_json& body, HttpHeaders credentials) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.credentials = std::move(credentials);
  request.body = body.dump();
  return http_client(settings).send(request);
}

// Sends one sign-in request and reads its body as JSON whatever the status.
Result<std::pair<HttpResponse, nlohmann::json>> login_request(const ServiceSettings& settings,
                                                              const std::string& url,
                                                              const nlohmann::ordered_json& body,
                                                              HttpHeaders credentials) {
  auto response = post_json(settings, url, body, std::move(credentials));
  if (!response) return fail("Login request failed: " + response.error());
  auto json = parse_json<nlohmann::json>(response->body);
  if (!json) return fail("Failed to parse login response: " + json.error());
  return std::make_pair(std::move(*response), std::move(*json));
}

Attempt session_from(const nlohmann::json& body, const char* provider, bool with_picture) {
  auto session = string_member(body, "session_id");
  if (!session) return std::string("No session returned");
  return SignedIn{provider, *session, profile_from(body, with_picture)};
}

Result<Attempt> legacy_login(const ServiceSettings& settings, const std::string& email,
                             const std::string& password) {
  auto answer = login_request(settings, settings.api_base_url + "/app/download/legacy-login",
                              {{"email", email}, {"password", password}}, {});
  if (!answer) return fail(answer.error());
  const auto& [response, body] = *answer;
  if (!response.success()) return Attempt(string_member(body, "message").value_or(kLoginFailed));
  return session_from(body, "zend", false);
}

Result<Attempt> login_attempt(const ServiceSettings& settings, const std::string& email,
                              const std::string& password) {
  auto answer = login_request(settings, settings.auth_base_url + "/api/auth/login",
                              {{"email", email}, {"password", password}, {"platform", "desktop"}},
                              {{"X-BRX-APP-KEY", settings.app_key}});
  if (!answer) return fail(answer.error());
  const auto& [response, body] = *answer;
  if (response.status == 401 || response.status == 403) {
    return legacy_login(settings, email, password);
  }
  if (!response.success()) return Attempt(string_member(body, "error").value_or(kLoginFailed));
  return session_from(body, "brx", true);
}

// The "studio" member of the catalog answer; the rest is skipped unread.
struct StudioAnswer {
  std::optional<nlohmann::json> studio;
};

}  // namespace

void describe_json(JsonFields<StudioAnswer>& f) {
  f.optional("studio", &StudioAnswer::studio);
}

Result<StudioInfo> fetch_studio_info(const ServiceSettings& settings,
                                     const std::string& session_id) {
  HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.credentials = {{"X-BRX-SESSION", session_id}};
  request.max_body_bytes = settings.max_catalog_bytes;  // the studio's whole catalog
  auto response = http_client(settings).send(request);
  if (!response) return fail("Studio info request failed: " + response.error());
  if (!response->success()) return fail("Studio info failed: " + response->status_text());
  auto answer = parse_json<StudioAnswer>(response->body);
  if (!answer) return fail("Failed to parse studio info: " + answer.error());

  StudioInfo info;
  const nlohmann::json studio = answer->studio.value_or(nlohmann::json());
  if (!studio.is_object()) return info;
  if (auto id = studio.find("id"); id != studio.end() && id->is_number_unsigned()) {
    info.studio_id = id->get<std::uint64_t>();
  }
  // "organization" wins whenever the key exists, even when it holds null.
  info.studio_name =
      string_member(studio, studio.contains("organization") ? "organization" : "name");
  info.studio_url = string_member(studio, "url");
  return info;
}

Result<JsonText> auth_login(const CoreContext& ctx, const std::string& email,
                            const std::string& password) {
  auto attempt = login_attempt(*ctx.settings, email, password);
  if (!attempt) return fail(attempt.error());
  if (auto* refused = std::get_if<std::string>(&*attempt)) {
    return JsonText::of(nlohmann::ordered_json{{"success", false}, {"error", *refused}});
  }
  SignedIn& signed_in = std::get<SignedIn>(*attempt);
  auto studio = fetch_studio_info(*ctx.settings, signed_in.session_id);

  ctx.state->auth.with([&](AuthState& auth) {
    auth.provider = signed_in.provider;
    auth.session_id = signed_in.session_id;
    auth.user_profile = signed_in.profile;
    auth.studio_info = studio ? std::optional<StudioInfo>(*studio) : std::nullopt;
  });
  save_tokens(*ctx.state, *ctx.paths, *ctx.log);
  return JsonText::of(
      nlohmann::ordered_json{{"success", true}, {"profile", get_auth_state_response(*ctx.state)}});
}

}  // namespace orv
