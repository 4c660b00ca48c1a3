// Runs the window: claims the app's id for the user, builds the window, wires
// the page's bridge to a command table and runs the application until the
// window is closed.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "commands/command_table.h"
#include "shell/gtk/main_window.h"

namespace orv::gtk {

struct WindowOptions {
  // Only the test builds set it, so the product does not even link the
  // automation code.
  EnableAutomation enable_automation = nullptr;
  std::string picker_start_folder;  // empty: GTK's default
  // A JSON file overriding the build's service settings (the headless host's
  // format), so a test can point the app at a stand-in on any port. Only the
  // test builds set it; empty: the build's values.
  std::string service_settings_file;
  // The product runs once per user: a second start raises the first window.
  // Test builds start several apps side by side and turn it off.
  bool single_instance = true;
  // Test builds: each notice handed to the window is appended here as a JSON
  // line, whether or not the desktop shows it. Empty: none.
  std::string notice_log_file;
};

// What claim_window found: the application to run the window in, or null
// with the status to end with (1 without a display, after a message; 0 when
// the user's running app was asked to raise its window instead).
struct WindowClaim {
  GtkApplication* app = nullptr;
  int exit_status = 0;
};

// Opens the display and registers the app's id on the session bus (without
// a bus the app runs on its own, as if no other were running).
WindowClaim claim_window(const WindowOptions& options);

// Runs `app` from claim_window. Fills in `ctx.shell` with the window's shell.
// Returns 0 once the window has closed.
int run_window(GtkApplication* app, const WindowOptions& options, const CommandTable& table,
               CoreContext ctx);

// Both steps, for a front end with nothing to do between them.
int run_window(const WindowOptions& options, const CommandTable& table, CoreContext ctx);

}  // namespace orv::gtk
