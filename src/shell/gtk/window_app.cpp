/*
 * Claims the application id, then runs the main loop that opens the window. claim_window yields an
 * application only to the process that should show a window; a second start activates the first
 * one and gets null. run_window connects the activate handler and blocks in the main loop, where
 * the first activation calls open_window. The handlers share one Running on run_window's stack,
 * holding the context, the window and the bridge.
 */
#include "shell/gtk/window_app.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "core/job_notices.h"
#include "orv/build_settings.h"
#include "shell/gtk/app_actions.h"
#include "shell/gtk/app_origin.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/resources.h"

namespace orv::gtk {

namespace {

// Everything the window needs while the application runs.
struct Running {
  // References to the caller's objects, which must stay alive until run_window returns.
  const WindowOptions& options;
  const CommandTable& table;
  CoreContext ctx;
  std::optional<MainWindow> window;
  std::unique_ptr<Bridge> bridge;
};

// Builds everything before anything shows: the shell goes into the context first, because the
// window actions and the bridge are both handed that context.
void open_window(GtkApplication* app, Running& run) {
  MainWindow window = build_main_window(run.options.enable_automation);
  gtk_window_set_application(window.window, app);
  auto shell =
      std::make_shared<GtkShell>(window.window, window.view, run.options.picker_start_folder);
  shell->log_notices_to(run.options.notice_log_file);
  run.ctx.shell = std::make_shared<NoticingShell>(std::move(shell), run.ctx.state);
  add_window_actions(app, window.window, run.ctx);
  run.bridge = std::make_unique<Bridge>(run.table, run.ctx, window.view);
  // The bridge is attached before the page loads, so the page's scripts can find it from the
  // start.
  run.bridge->attach(window.content);
  webkit_web_view_load_uri(window.view, kPageUrl);
  gtk_widget_show_all(GTK_WIDGET(window.window));
  // Set last; from here on on_activate only presents this window.
  run.window = window;
}

// The first activation opens the window; a later one (a second start, or a
// click on a notification) brings it to the front.
void on_activate(GApplication* app, gpointer data) {
  auto& run = *static_cast<Running*>(data);
  if (run.window) {
    gtk_window_present(run.window->window);
    return;
  }
  open_window(GTK_APPLICATION(app), run);
}

// Goes through activation rather than touching the window, so on_activate alone decides between
// opening and presenting.
void on_raise(GSimpleAction*, GVariant*, gpointer app) {
  g_application_activate(G_APPLICATION(app));
}

void add_raise_action(GtkApplication* app) {
  GSimpleAction* raise = g_simple_action_new(kRaiseAction, nullptr);
  g_signal_connect(raise, "activate", G_CALLBACK(on_raise), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(raise));
  // The action map keeps its own reference.
  g_object_unref(raise);
}

}  // namespace

WindowClaim claim_window(const WindowOptions& options) {
  // Set before GTK starts, which takes the window class from the program name.
  g_set_prgname(build::kAppId);
  g_set_application_name(build::kProductName);
  // No command-line options: the app takes no arguments.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "%s: cannot open the window: no display is available "
                 "(set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)\n",
                 build::kProductName);
    return {nullptr, 1};
  }
  // With G_APPLICATION_NON_UNIQUE no other instance is looked for, so the remote check below is
  // false and each start gets its own window.
  const auto flags =
      options.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  GtkApplication* app = gtk_application_new(build::kAppId, flags);
  GError* error = nullptr;
  // Registering here, before the main loop runs, settles which process is the primary one, so the
  // caller knows early whether to go on.
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    // The bus is there but refused the name: run alone rather than not at all.
    std::fprintf(stderr, "%s: running without the session bus: %s\n", build::kProductName,
                 error->message);
    g_error_free(error);
    g_object_unref(app);
    app = gtk_application_new(build::kAppId, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
  }
  // Another process owns the id: the activation is forwarded to it and runs its on_activate, while
  // this one ends with status 0.
  if (g_application_get_is_remote(G_APPLICATION(app))) {
    g_application_activate(G_APPLICATION(app));
    g_object_unref(app);
    return {nullptr, 0};
  }
  return {app, 0};
}

int run_window(GtkApplication* app, const WindowOptions& options, const CommandTable& table,
               CoreContext ctx) {
  register_resources();
  follow_desktop_color_scheme(G_APPLICATION(app));
  add_raise_action(app);
  // Lives on this stack frame, which is enough because g_application_run returns only after the
  // last activation has been handled.
  Running run{options, table, std::move(ctx), std::nullopt, nullptr};
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &run);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  return status;
}

int run_window(const WindowOptions& options, const CommandTable& table, CoreContext ctx) {
  WindowClaim claim = claim_window(options);
  if (claim.app == nullptr) return claim.exit_status;
  return run_window(claim.app, options, table, std::move(ctx));
}

}  // namespace orv::gtk
