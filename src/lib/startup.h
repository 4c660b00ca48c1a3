// The start shared by every front end: the shared state, with the saved
// session and the studio-less download queue restored. Starts no task.
#pragma once

#include <memory>

#include "state/app_state.h"

namespace orv {

std::shared_ptr<AppState> restore_app_state();

}  // namespace orv
