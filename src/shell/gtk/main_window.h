// The one window: label "main", the product's title, 1200 x 800 at first (then
// the size it had when it last closed), holding the web view that shows the
// page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orv::gtk {

inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
// The smallest size at which every control of the page shows whole and the
// page needs no scrolling (the page tests check it at this size).
inline constexpr int kMinWidth = 900;
inline constexpr int kMinHeight = 740;
inline constexpr const char* kWindowLabel = "main";

// Makes a view drivable by WebKitWebDriver (allow_automation).
using EnableAutomation = void (*)(WebKitWebContext*, WebKitWebView*);

struct MainWindow {
  GtkWindow* window;
  WebKitWebView* view;
  WebKitUserContentManager* content;  // where the bridge attaches
};

// Builds the window and its view, serving the page's assets and keeping
// navigation on the app's origin. `enable_automation` (test builds only)
// makes the view drivable by WebKitWebDriver. Loads nothing, shows nothing.
MainWindow build_main_window(EnableAutomation enable_automation);

}  // namespace orv::gtk
