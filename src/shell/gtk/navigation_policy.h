// Keeps the window on the app's own origin: the bridge must never be
// reachable from a foreign page.
#pragma once

#include <webkit2/webkit2.h>

namespace orv::gtk {

// Refuses every navigation away from the app's origin and every new window.
void keep_navigation_in_app(WebKitWebView* view);

}  // namespace orv::gtk
