/*
 * Trades an email and password for a session, and looks up the studio linked to one.
 * request_sign_in posts to the authentication host and turns to legacy_login on a 401 or 403; both
 * send through login_request and build their result with session_from. Two outcomes stay apart: a
 * Result error means no usable answer came, while a refusal is the string alternative inside a
 * successful Result. fetch_studio_info is a separate call that needs a session id.
 */
#include "service/sign_in.h"

#include "json/json_reader.h"
#include "net/http_client.h"
#include "service/answer_fields.h"
#include "service/service_request.h"

namespace orv {

namespace {

constexpr const char* kLoginFailed = "Login failed";

// value() throws on anything but an object, hence the test first; a missing user becomes a JSON
// null. Without with_picture the picture is left unset.
UserProfile profile_from(const nlohmann::json& body, bool with_picture) {
  nlohmann::json user = body.is_object() ? body.value("user", nlohmann::json()) : nlohmann::json();
  UserProfile profile;
  profile.email = string_member(user, "email");
  profile.name = string_member(user, "name");
  if (with_picture) profile.picture = string_member(user, "picture");
  return profile;
}

// Sends one sign-in request and reads its body as JSON whatever the status.
Result<std::pair<HttpResponse, nlohmann::json>> login_request(const ServiceSettings& settings,
                                                              HttpRequest request,
                                                              const nlohmann::ordered_json& body) {
  set_json_body(request, body.dump());
  auto response = http_client(settings).send(request);
  if (!response) return fail("Login request failed: " + response.error());
  // An HTML error page therefore ends here as a parse error, before a caller looks at the status.
  auto json = parse_json<nlohmann::json>(response->body);
  if (!json) return fail("Failed to parse login response: " + json.error());
  return std::make_pair(std::move(*response), std::move(*json));
}

// A success status is not enough: without a "session_id" the answer becomes a refusal with its own
// text.
SignInAnswer session_from(const nlohmann::json& body, const char* provider, bool with_picture) {
  auto session = string_member(body, "session_id");
  if (!session) return std::string("No session returned");
  return SignedIn{provider, *session, profile_from(body, with_picture)};
}

Result<SignInAnswer> legacy_login(const ServiceSettings& settings, const std::string& email,
                                  const std::string& password) {
  auto answer = login_request(settings, api_request(settings, "/app/download/legacy-login"),
                              {{"email", email}, {"password", password}});
  if (!answer) return fail(answer.error());
  const auto& [response, body] = *answer;
  // This endpoint's refusal text is read from "message", the authentication host's from "error".
  if (!response.success())
    return SignInAnswer(string_member(body, "message").value_or(kLoginFailed));
  return session_from(body, "zend", false);
}

// The "studio" member of the catalog answer; the rest is skipped unread.
struct StudioAnswer {
  std::optional<nlohmann::json> studio;
};

}  // namespace

void describe_json(JsonFields<StudioAnswer>& f) {
  f.optional("studio", &StudioAnswer::studio);
}

Result<SignInAnswer> request_sign_in(const ServiceSettings& settings, const std::string& email,
                                     const std::string& password) {
  auto answer = login_request(settings, auth_host_request(settings, "/api/auth/login"),
                              {{"email", email}, {"password", password}, {"platform", "desktop"}});
  if (!answer) return fail(answer.error());
  const auto& [response, body] = *answer;
  // Only these two statuses lead to a second try with the same credentials; any other failure,
  // such as a 500, is final and gives its text as the refusal.
  if (response.status == 401 || response.status == 403) {
    return legacy_login(settings, email, password);
  }
  if (!response.success()) return SignInAnswer(string_member(body, "error").value_or(kLoginFailed));
  return session_from(body, "brx", true);
}

Result<StudioInfo> fetch_studio_info(const ServiceSettings& settings,
                                     const std::string& session_id) {
  auto response = http_client(settings).send(catalog_request(settings, session_id));
  if (!response) return fail("Studio info request failed: " + response.error());
  if (!response->success()) return fail("Studio info failed: " + response->status_text());
  auto answer = parse_json<StudioAnswer>(response->body);
  if (!answer) return fail("Failed to parse studio info: " + answer.error());

  StudioInfo info;
  // A missing studio becomes a JSON null, which is no object, so a session without a studio yields
  // an empty StudioInfo and no error.
  const nlohmann::json studio = answer->studio.value_or(nlohmann::json());
  if (!studio.is_object()) return info;
  // Takes a non-negative integer only: 42 is stored, while -1, 4.5 and the string "42" leave the
  // id unset.
  if (auto id = studio.find("id"); id != studio.end() && id->is_number_unsigned()) {
    info.studio_id = id->get<std::uint64_t>();
  }
  // "organization" wins whenever the key exists, even when it holds null.
  info.studio_name =
      string_member(studio, studio.contains("organization") ? "organization" : "name");
  info.studio_url = string_member(studio, "url");
  return info;
}

}  // namespace orv
