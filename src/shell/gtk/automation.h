// Remote control of the window by WebKitWebDriver, for the real-window tests.
// Only the test build turns it on; the product never does.
#pragma once

#include <webkit2/webkit2.h>

namespace orv::gtk {

// Allows automation on `context` and hands every session `view` (which must
// have been created controlled by automation) as its browsing context.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace orv::gtk
