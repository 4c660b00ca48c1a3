/*
 * Builds the page's JSON from one snapshot of the authentication area, so its four fields belong
 * to the same moment. The session id itself is not included, only whether there is one.
 */
#include "auth/auth_view.h"

namespace orv {

namespace {

// Keeps the key in the answer with a null value when the field is absent, so the object's shape
// does not vary.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json user_public(const std::optional<UserProfile>& profile) {
  if (!profile) return nullptr;
  return {{"email", or_null(profile->email)},
          {"name", or_null(profile->name)},
          {"picture", or_null(profile->picture)}};
}

nlohmann::ordered_json studio_public(const std::optional<StudioInfo>& studio) {
  if (!studio) return nullptr;
  return {{"id", or_null(studio->studio_id)},
          {"name", or_null(studio->studio_name)},
          {"url", or_null(studio->studio_url)}};
}

}  // namespace

std::optional<std::string> get_session_id(AppState& state) {
  return state.auth.with([](const AuthState& auth) { return auth.session_id; });
}

nlohmann::ordered_json get_auth_state_response(AppState& state) {
  AuthState copy = state.auth.snapshot();
  return {{"authenticated", copy.session_id.has_value()},
          {"user", user_public(copy.user_profile)},
          {"studio", studio_public(copy.studio_info)},
          {"adminUnlocked", copy.admin_unlocked}};
}

}  // namespace orv
