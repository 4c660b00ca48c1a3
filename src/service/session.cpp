/*
 * Answers the front end's questions about the sign-in and keeps the state in memory and the saved
 * tokens in step. Each change is made in state.auth first, and the tokens are saved or deleted
 * after it. auth_get_state checks a present session with the service before it answers, so it can
 * take as long as a network call.
 */
#include "service/session.h"

#include "auth/auth_view.h"
#include "auth/credential_file.h"
#include "net/http_client.h"
#include "service/sign_in.h"

namespace orv {

namespace {

// Three results, because a failure to get a clear answer must not sign the user out.
enum class SessionCheck { valid, rejected, undecided };

SessionCheck check_session(const ServiceSettings& settings, const std::string& session_id) {
  HttpRequest request;
  request.url = settings.api_base_url + "/app/download/catalog";
  request.credentials = {{"X-BRX-SESSION", session_id}};
  // Only the status matters; the (possibly large) body is not kept.
  StreamEnd end = http_client(settings).stream(
      request, StreamHandler{[](const HttpResponse&) { return false; }, nullptr});
  // No head means the service was not reached, which says nothing about the session.
  if (!end.head) return SessionCheck::undecided;
  const int status = end.head->status;
  if (end.head->success()) return SessionCheck::valid;
  // Only these two statuses count as a refusal. A 500 or a 404, for example, falls through to
  // undecided.
  if (status == 401 || status == 403) return SessionCheck::rejected;
  return SessionCheck::undecided;
}

JsonText auth_state_text(AppState& state) {
  return JsonText::of(get_auth_state_response(state));
}

}  // namespace

JsonText auth_get_state(const CoreContext& ctx) {
  AppState& state = *ctx.state;
  auto session_id = get_session_id(state);
  // With no session there is nothing to check, so no request is made.
  if (!session_id) return auth_state_text(state);

  switch (check_session(*ctx.settings, *session_id)) {
    case SessionCheck::undecided:
      // The session and the saved tokens stay as they are, so being offline does not lose the
      // sign-in.
      return auth_state_text(state);
    case SessionCheck::rejected:
      state.auth.with([](AuthState& auth) {
        auth.provider.reset();
        auth.session_id.reset();
      });
      delete_tokens(*ctx.paths, *ctx.log);
      return auth_state_text(state);
    case SessionCheck::valid:
      break;
  }
  bool has_studio =
      state.auth.with([](const AuthState& auth) { return auth.studio_info.has_value(); });
  if (!has_studio) {
    // Fetched between the two calls to with, not inside one, so the state is not tied up during
    // the request. When it fails, studio_info stays empty and the next call tries again.
    if (auto studio = fetch_studio_info(*ctx.settings, *session_id)) {
      state.auth.with([&](AuthState& auth) { auth.studio_info = *studio; });
      save_tokens(state, *ctx.paths, *ctx.log);
    }
  }
  return auth_state_text(state);
}

JsonText auth_logout(const CoreContext& ctx) {
  ctx.state->auth.with([](AuthState& auth) {
    auth.provider.reset();
    auth.session_id.reset();
    auth.user_profile.reset();
    auth.studio_info.reset();
    auth.admin_unlocked = false;
  });
  // Logging out is local: the state is cleared and the tokens deleted without asking the service,
  // so it also works offline.
  delete_tokens(*ctx.paths, *ctx.log);
  return JsonText::of(nlohmann::ordered_json{{"success", true}});
}

JsonText set_admin_unlocked(const CoreContext& ctx, bool unlocked) {
  ctx.state->auth.with([&](AuthState& auth) { auth.admin_unlocked = unlocked; });
  // Must follow the change above, as save_tokens works from the state it is given.
  save_tokens(*ctx.state, *ctx.paths, *ctx.log);
  return JsonText::null();
}

}  // namespace orv
