// The start shared by every front end: the shared state, with the saved
// session and the studio-less download queue restored from `paths`, and the
// checks whose findings only the log hears of. Starts no task.
#pragma once

#include <memory>

#include "model/app_state.h"
#include "model/service_settings.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

// Files that cannot be read are kept aside and reported to `log`.
std::shared_ptr<AppState> restore_app_state(const CorePaths& paths, Log& log);

// Reports client settings that cannot be applied (see check_client_settings).
void report_client_settings(const ServiceSettings& settings, Log& log);

}  // namespace orv
