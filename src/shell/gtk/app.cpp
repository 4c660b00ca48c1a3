#include "shell/gtk/app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "commands/commands.h"
#include "commands/startup.h"
#include "download/state_file.h"
#include "model/service_settings.h"
#include "orv/build_settings.h"
#include "runtime/instance_lock.h"
#include "shell/gtk/glib_log.h"

namespace orv::gtk {

namespace {

constexpr std::size_t kCommandWorkers = 4;

ServiceSettings service_settings_for(const WindowOptions& options) {
  ServiceSettings settings = build_service_settings();
  if (options.service_settings_file.empty()) return settings;
  auto loaded = load_service_settings_file(options.service_settings_file, std::move(settings));
  if (!loaded) {
    std::fprintf(stderr, "cannot read the service settings file %s: %s\n",
                 options.service_settings_file.c_str(), loaded.error().c_str());
    std::_Exit(1);
  }
  return std::move(*loaded);
}

// Without a session bus a second start cannot reach the first one's window
// to raise it; it says why no window opens instead of vanishing.
void tell_already_running(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", build::kProductName, problem.c_str());
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE,
                             "%s is already running", build::kProductName);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", problem.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void run_app_with(const WindowOptions& options) {
  // A second start only raises the first one's window: it must not read,
  // let alone save, the state the running app owns.
  WindowClaim claim = claim_window(options);
  if (claim.app == nullptr) {
    std::fflush(stderr);
    std::_Exit(claim.exit_status);
  }
  auto log = std::make_shared<GlibLog>();
  auto settings = std::make_shared<const ServiceSettings>(service_settings_for(options));
  report_client_settings(*settings, *log);
  auto paths = std::make_shared<const CorePaths>(resolve_core_paths());
  // Held until the process ends: no second copy reads or saves this state.
  InstanceLock lock = InstanceLock::take(
      paths->state_folder, std::chrono::milliseconds(settings->instance_lock_wait_ms));
  if (lock.outcome() == InstanceLock::Outcome::busy) {
    tell_already_running(lock.problem());
    std::_Exit(1);
  }
  if (lock.outcome() == InstanceLock::Outcome::unavailable) log->warning(lock.problem());
  // The state is restored before the window exists, so nothing races it.
  auto state = restore_app_state(*paths, *log);
  std::shared_ptr<AppState> kept = state;
  Runtime runtime(kCommandWorkers, log);
  CommandTable table;
  register_commands(table);
  CoreContext ctx{std::move(state), nullptr, &runtime, std::move(settings), paths, log};

  int status = run_window(claim.app, options, table, std::move(ctx));
  // One last save records the item in transfer at the head of the queue, so
  // the next start resumes it.
  save_state(*kept, *paths, *log);
  std::fflush(stdout);
  std::fflush(stderr);
  // Running transfers are not waited for; their partial files stay on disk
  // and are resumed later.
  std::_Exit(status);
}

void run_app() {
  run_app_with(WindowOptions{});
}

}  // namespace orv::gtk
