/*
 * Starts GTK, builds the window, ties it to the command table and blocks in the main loop until
 * the window is destroyed. The shell goes into the context before the bridge receives it, and the
 * bridge is attached before the page loads.
 */
#include "lib/gtk/window_app.h"

#include <cstdio>
#include <memory>

#include "lib/gtk/app_origin.h"
#include "lib/gtk/bridge.h"
#include "lib/gtk/gtk_shell.h"
#include "lib/gtk/main_window.h"
#include "lib/gtk/resources.h"
#include "orv/build_settings.h"

namespace orv::gtk {

int run_window(const WindowOptions& options, const CommandTable& table, CoreContext ctx) {
  g_set_prgname(build::kAppId);
  g_set_application_name(build::kProductName);
  // No command-line options: the app takes no arguments.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "%s: cannot open the window: no display is available "
                 "(set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)\n",
                 build::kProductName);
    return 1;
  }
  register_resources();

  MainWindow window = build_main_window(options.enable_automation);
  ctx.shell = std::make_shared<GtkShell>(window.window, window.view, options.picker_start_folder);
  Bridge bridge(table, ctx, window.view);
  bridge.attach(window.content);

  // Ends gtk_main when the window goes; without it the loop would keep running and this function
  // would not return.
  g_signal_connect(window.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(window.view, kPageUrl);
  gtk_widget_show_all(GTK_WIDGET(window.window));
  gtk_main();
  return 0;
}

}  // namespace orv::gtk
