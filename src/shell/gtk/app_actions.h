// The application's actions on the window: "Open folder" from a
// notification's button, and Ctrl+Q (quit) and Ctrl+W (close the window) as
// keyboard accelerators.
#pragma once

#include <gtk/gtk.h>

#include "context/core_context.h"

namespace orv::gtk {

// Adds the actions to `app` for `window`; `ctx` (with the window's shell)
// tells the folder to open. Main thread, once the window exists.
void add_window_actions(GtkApplication* app, GtkWindow* window, const CoreContext& ctx);

}  // namespace orv::gtk
