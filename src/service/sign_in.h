// Signing in: the authentication host first, the legacy endpoint of the API
// host when that host refuses the credentials, then the linked studio.
#pragma once

#include <string>

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"
#include "model/auth_records.h"

namespace orv {

// The sign-in outcome: {"success": true, "profile": ...} or
// {"success": false, "error": ...}; an error text when a request could not be
// made or an answer was not JSON.
Result<JsonText> auth_login(const CoreContext& ctx, const std::string& email,
                            const std::string& password);

// The studio linked to a session, from the catalog endpoint without "studioId".
Result<StudioInfo> fetch_studio_info(const ServiceSettings& settings,
                                     const std::string& session_id);

}  // namespace orv
