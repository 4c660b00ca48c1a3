// Whether the service still accepts a saved session.
#pragma once

#include <string>

#include "model/service_settings.h"

namespace orv {

enum class SessionCheck {
  valid,     // any success status
  rejected,  // 401 or 403: the session is over
  undecided  // no answer, or any other status: keep the session
};

// Asks for the catalog with the session and reads the status alone; the
// (possibly large) body is not kept.
SessionCheck check_session(const ServiceSettings& settings, const std::string& session_id);

}  // namespace orv
