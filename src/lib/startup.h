// The start shared by every front end: the shared state, with the saved
// session and the studio-less download queue restored from `paths`. Starts
// no task.
#pragma once

#include <memory>

#include "state/app_state.h"
#include "state/core_paths.h"

namespace orv {

std::shared_ptr<AppState> restore_app_state(const CorePaths& paths);

}  // namespace orv
