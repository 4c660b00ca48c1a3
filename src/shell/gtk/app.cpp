#include "shell/gtk/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/core.h"
#include "orv/build_settings.h"
#include "shell/gtk/glib_log.h"

namespace orv::gtk {

namespace {

constexpr std::size_t kCommandWorkers = 4;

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
  // The state is restored before the window exists, so nothing races it.
  Core::Started started =
      Core::start({options.service_settings_file, kCommandWorkers}, std::make_shared<GlibLog>());
  if (started.refusal == Core::Refusal::bad_settings) {
    std::fprintf(stderr, "cannot read the service settings file %s: %s\n",
                 options.service_settings_file.c_str(), started.problem.c_str());
    std::_Exit(1);
  }
  if (started.refusal == Core::Refusal::already_running) {
    tell_already_running(started.problem);
    std::_Exit(1);
  }
  Core& core = *started.core;
  int status = run_window(claim.app, options, core.commands(), core.context(nullptr));
  // One last save records the items in transfer at the head of the queue,
  // so the next start resumes them.
  core.save();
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
