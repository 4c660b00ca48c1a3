// The session's records: the credential file's content (AuthData) and the
// records inside it, which the authentication area also uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orv {

struct UserProfile {
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> picture;

  bool operator==(const UserProfile&) const = default;
};

struct StudioInfo {
  std::optional<std::uint64_t> studio_id;  // "studioId" (also read as "studio_id")
  std::optional<std::string> studio_name;  // "studioName" / "studio_name"
  std::optional<std::string> studio_url;   // "studioUrl" / "studio_url"

  bool operator==(const StudioInfo&) const = default;
};

// Service tokens are never stored: the file always writes "tokens" as null,
// but a tokens object found in a file must still read.
struct Tokens {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
  std::uint64_t expires_at = 0;

  bool operator==(const Tokens&) const = default;
};

struct AuthData {
  std::optional<std::string> provider;  // "brx" or "zend"
  std::optional<std::string> session_id;
  std::optional<Tokens> tokens;
  std::optional<UserProfile> user_profile;
  std::optional<StudioInfo> studio_info;
  bool admin_unlocked = false;

  bool operator==(const AuthData&) const = default;
};

template <class R>
class JsonFields;

void describe_json(JsonFields<UserProfile>& f);
void describe_json(JsonFields<StudioInfo>& f);
void describe_json(JsonFields<Tokens>& f);
void describe_json(JsonFields<AuthData>& f);

nlohmann::ordered_json to_json(const UserProfile& profile);
nlohmann::ordered_json to_json(const StudioInfo& studio);
nlohmann::ordered_json to_json(const Tokens& tokens);
nlohmann::ordered_json to_json(const AuthData& data);

}  // namespace orv
