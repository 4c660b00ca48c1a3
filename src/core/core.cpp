/*
 * Brings the core up in a fixed order and hands out what calls and tasks work with. Settings come
 * first because they give the lock's wait, and the lock comes before the constructor, which reads
 * the saved files. A refusal returns before any state is restored. Contexts share the core's state
 * but point to its runtime, so the core must outlive their use.
 */
#include "core/core.h"

#include <chrono>
#include <utility>

#include "commands/commands.h"
#include "core/startup.h"
#include "download/state_file.h"
#include "model/service_settings.h"

namespace orv {

Core::Started Core::start(const CoreOptions& options, std::shared_ptr<Log> log) {
  ServiceSettings settings = build_service_settings();
  if (!options.service_settings_file.empty()) {
    auto loaded = load_service_settings_file(options.service_settings_file, std::move(settings));
    if (!loaded) return {nullptr, Refusal::bad_settings, loaded.error()};
    settings = std::move(*loaded);
  }
  report_client_settings(settings, *log);
  auto paths = std::make_shared<const CorePaths>(resolve_core_paths());
  InstanceLock lock = InstanceLock::take(paths->state_folder,
                                         std::chrono::milliseconds(settings.instance_lock_wait_ms));
  if (lock.outcome() == InstanceLock::Outcome::busy) {
    return {nullptr, Refusal::already_running, lock.problem()};
  }
  // Unlike a busy lock, an unavailable one does not stop the start: the core runs on with only a
  // warning in the log.
  if (lock.outcome() == InstanceLock::Outcome::unavailable) log->warning(lock.problem());
  std::unique_ptr<Core> core(new Core(std::make_shared<const ServiceSettings>(std::move(settings)),
                                      std::move(paths), std::move(log), std::move(lock),
                                      options.command_workers));
  return {std::move(core), Refusal::none, {}};
}

// Members are initialised in the order the class declares them, so state_ and runtime_ must stay
// declared after the paths_ and log_ they read.
Core::Core(std::shared_ptr<const ServiceSettings> settings, std::shared_ptr<const CorePaths> paths,
           std::shared_ptr<Log> log, InstanceLock lock, std::size_t workers)
    : settings_(std::move(settings)),
      paths_(std::move(paths)),
      log_(std::move(log)),
      lock_(std::move(lock)),
      state_(restore_app_state(*paths_, *log_)),
      runtime_(workers, log_) {
  register_commands(table_);
}

CoreContext Core::context(std::shared_ptr<Shell> shell) {
  return CoreContext{state_, std::move(shell), &runtime_, settings_, paths_, log_};
}

void Core::save() {
  save_state(*state_, *paths_, *log_);
}

}  // namespace orv
