// The app's start: restore the saved session and queue, open the window with
// every command, run until the window closes. Never returns.
#pragma once

#include "shell/gtk/window_app.h"

namespace orv::gtk {

// The product: no arguments, no settings from the environment.
[[noreturn]] void run_app();

// The test build: the same app, driven by WebKitWebDriver; the folder picker
// opens in $ORV_TEST_PICKER_FOLDER so that a key press can answer it, and
// $ORV_TEST_SERVICE_SETTINGS may name a service settings file (a stand-in on
// a free port, shorter timings). It runs side by side with other copies
// unless $ORV_TEST_SINGLE_INSTANCE is 1, and appends each notice it is handed
// to the file $ORV_TEST_NOTICE_LOG names.
[[noreturn]] void run_test_app();

// Both: restore the state, register every command, run the window, then end
// the process with the window's exit status.
[[noreturn]] void run_app_with(const WindowOptions& options);

}  // namespace orv::gtk
