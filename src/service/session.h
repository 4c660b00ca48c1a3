// The session's life after sign-in: the check at every start of the page,
// sign-out, and the administrator flag.
#pragma once

#include "context/core_context.h"
#include "json/json_text.h"

namespace orv {

// Tests a saved session against the service: a rejected one is signed out,
// an unreachable service changes nothing. Never fails.
JsonText auth_get_state(const CoreContext& ctx);

// Forgets the session and the administrator flag; sends nothing.
JsonText auth_logout(const CoreContext& ctx);

// Stores the flag with the session; the core checks nothing.
JsonText set_admin_unlocked(const CoreContext& ctx, bool unlocked);

}  // namespace orv
