// The session's life: sign-in, the check at every start of the page,
// sign-out, and the administrator flag. The requests themselves are in
// service/; this is what each answer does to the authentication area and the
// credential file.
#pragma once

#include <string>

#include "base/result.h"
#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// The sign-in outcome: {"success": true, "profile": ...} or
// {"success": false, "error": ...}; an error text when a request could not be
// made or an answer was not JSON.
Result<JsonText> auth_login(const CoreContext& ctx, const std::string& email,
                            const std::string& password);

// Tests a saved session against the service: a rejected one is signed out,
// an unreachable service changes nothing. Never fails.
JsonText auth_get_state(const CoreContext& ctx);

// Forgets the session and the administrator flag; sends nothing.
JsonText auth_logout(const CoreContext& ctx);

// Stores the flag with the session; the core checks nothing.
JsonText set_admin_unlocked(const CoreContext& ctx, bool unlocked);

}  // namespace orv
