/*
 * Names the JSON keys of the session's records and writes each record out through the shared
 * record writer. The describe_json overloads pair keys with members, and the to_json overloads add
 * nothing of their own, so a key is changed in its table alone.
 */
#include "model/auth_records.h"

#include "json/json_fields.h"

namespace orv {

void describe_json(JsonFields<UserProfile>& f) {
  f.optional("email", &UserProfile::email);
  f.optional("name", &UserProfile::name);
  f.optional("picture", &UserProfile::picture);
}

void describe_json(JsonFields<StudioInfo>& f) {
  // The camel-case key stands first; the snake-case one is a second spelling accepted on reading.
  f.optional({"studioId", "studio_id"}, &StudioInfo::studio_id);
  f.optional({"studioName", "studio_name"}, &StudioInfo::studio_name);
  f.optional({"studioUrl", "studio_url"}, &StudioInfo::studio_url);
}

void describe_json(JsonFields<Tokens>& f) {
  f.required("access_token", &Tokens::access_token);
  f.optional("refresh_token", &Tokens::refresh_token);
  f.optional("id_token", &Tokens::id_token);
  f.required("expires_at", &Tokens::expires_at);
}

void describe_json(JsonFields<AuthData>& f) {
  f.optional("provider", &AuthData::provider);
  f.optional("sessionId", &AuthData::session_id);
  f.optional("tokens", &AuthData::tokens);
  f.optional("userProfile", &AuthData::user_profile);
  f.optional("studioInfo", &AuthData::studio_info);
  // A plain bool that starts as false, so unlike the members above it has no absent state.
  f.defaulted("adminUnlocked", &AuthData::admin_unlocked);
}

nlohmann::ordered_json to_json(const UserProfile& profile) {
  return write_record(profile);
}
nlohmann::ordered_json to_json(const StudioInfo& studio) {
  return write_record(studio);
}
nlohmann::ordered_json to_json(const Tokens& tokens) {
  return write_record(tokens);
}
nlohmann::ordered_json to_json(const AuthData& data) {
  return write_record(data);
}

}  // namespace orv
