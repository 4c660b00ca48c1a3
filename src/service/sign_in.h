// Signing in: the authentication host first, the legacy endpoint of the API
// host when that host refuses the credentials; then the linked studio.
#pragma once

#include <string>
#include <variant>

#include "base/result.h"
#include "model/auth_records.h"
#include "model/service_settings.h"

namespace orv {

// A successful sign-in, before the studio lookup.
struct SignedIn {
  std::string provider;  // "brx", or "zend" for the legacy endpoint
  std::string session_id;
  UserProfile profile;
};

// A session, or the refusal text the page shows ("Login failed" when the
// service gave none).
using SignInAnswer = std::variant<SignedIn, std::string>;

// An error text when a request could not be made or an answer was not JSON.
Result<SignInAnswer> request_sign_in(const ServiceSettings& settings, const std::string& email,
                                     const std::string& password);

// The studio linked to a session, from the catalog endpoint without "studioId".
Result<StudioInfo> fetch_studio_info(const ServiceSettings& settings,
                                     const std::string& session_id);

}  // namespace orv
