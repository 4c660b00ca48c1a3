// Hands one event to the page's listeners (main thread).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orv::gtk {

// Calls the bridge's delivery with the name and the payload as JSON text.
// Does not wait for the page; a page without the bridge drops the event.
void deliver_event(WebKitWebView* view, const std::string& name, const std::string& payload);

}  // namespace orv::gtk
