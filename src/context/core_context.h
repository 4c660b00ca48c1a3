// What every command and background task carries: the shared state, the
// front end, the runtime, the service settings, the paths of its files, the
// log and the clock. Tasks copy it, so each holds its own references (the
// runtime excepted: a task never owns the executor it runs on).
#pragma once

#include <memory>

#include "context/shell.h"
#include "model/app_state.h"
#include "model/service_settings.h"
#include "runtime/clock.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"
#include "runtime/runtime.h"

namespace orv {

struct CoreContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<Shell> shell;
  Runtime* runtime;  // owned by the front end; outlives every task it runs
  std::shared_ptr<const ServiceSettings> settings;
  std::shared_ptr<const CorePaths> paths;  // resolved once at start
  // Apart from the shell: the window app reads its files and starts its
  // runtime before the window, and so its shell, exists.
  std::shared_ptr<Log> log = silent_log();
  std::shared_ptr<const TimeSource> clock = real_clock();  // tests hand in their own
};

}  // namespace orv
