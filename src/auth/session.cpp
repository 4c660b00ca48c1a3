/*
 * Carries out sign-in, the session check, sign-out and the administrator flag. Each step makes its
 * requests without holding the authentication area, changes the area under its lock, and only then
 * saves or deletes the credential file, which takes locks of its own. Answers about the session
 * are built from the area afterwards, so they show the result of the change.
 */
#include "auth/session.h"

#include "auth/auth_view.h"
#include "auth/credential_file.h"
#include "service/session_check.h"
#include "service/sign_in.h"

namespace orv {

namespace {

JsonText auth_state_text(AppState& state) {
  return JsonText::of(get_auth_state_response(state));
}

}  // namespace

Result<JsonText> auth_login(const CoreContext& ctx, const std::string& email,
                            const std::string& password) {
  auto answer = request_sign_in(*ctx.settings, email, password);
  if (!answer) return fail(answer.error());
  // Two kinds of failure: no usable answer is an error Result, while a refusal is a successful
  // Result holding the text for the page. Neither touches the area or the file.
  if (auto* refused = std::get_if<std::string>(&*answer)) {
    return JsonText::of(nlohmann::ordered_json{{"success", false}, {"error", *refused}});
  }
  SignedIn& signed_in = std::get<SignedIn>(*answer);
  auto studio = fetch_studio_info(*ctx.settings, signed_in.session_id);

  ctx.state->auth.with([&](AuthState& auth) {
    auth.provider = signed_in.provider;
    auth.session_id = signed_in.session_id;
    auth.user_profile = signed_in.profile;
    // A failed studio request does not fail the sign-in. The field is emptied so that an earlier
    // account's studio does not remain, and auth_get_state asks again later.
    auth.studio_info = studio ? std::optional<StudioInfo>(*studio) : std::nullopt;
  });
  save_tokens(*ctx.state, *ctx.paths, *ctx.log);
  return JsonText::of(
      nlohmann::ordered_json{{"success", true}, {"profile", get_auth_state_response(*ctx.state)}});
}

JsonText auth_get_state(const CoreContext& ctx) {
  AppState& state = *ctx.state;
  auto session_id = get_session_id(state);
  if (!session_id) return auth_state_text(state);

  switch (check_session(*ctx.settings, *session_id)) {
    case SessionCheck::undecided:
      return auth_state_text(state);
    case SessionCheck::rejected:
      // The profile, studio and administrator flag stay in memory, so the answer still reports
      // them, with "authenticated" false.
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
  // Fetches the studio only while it is missing, and saves only when the fetch succeeds; otherwise
  // the next check tries again.
  if (!has_studio) {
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
  delete_tokens(*ctx.paths, *ctx.log);
  return JsonText::of(nlohmann::ordered_json{{"success", true}});
}

JsonText set_admin_unlocked(const CoreContext& ctx, bool unlocked) {
  ctx.state->auth.with([&](AuthState& auth) { auth.admin_unlocked = unlocked; });
  save_tokens(*ctx.state, *ctx.paths, *ctx.log);
  return JsonText::null();
}

}  // namespace orv
