// Runs the window: builds it, wires the page's bridge to a command table and
// runs the GTK main loop until the window is closed.
#pragma once

#include <string>

#include "lib/command_table.h"
#include "lib/gtk/main_window.h"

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
};

// Fills in `ctx.shell` with the window's shell. Returns the exit status: 0
// after the window closed, 1 (with a message on standard error) when the
// window cannot be opened.
int run_window(const WindowOptions& options, const CommandTable& table, CoreContext ctx);

}  // namespace orv::gtk
