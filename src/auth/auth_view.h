// What the page sees of the authentication area, and the one-field copies
// other steps take out of it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/app_state.h"

namespace orv {

// Copies the session id under the authentication area's lock.
std::optional<std::string> get_session_id(AppState& state);

// {"authenticated", "user", "studio", "adminUnlocked"} from copies of the
// area's fields; "user" and "studio" are reported even when signed out.
nlohmann::ordered_json get_auth_state_response(AppState& state);

}  // namespace orv
