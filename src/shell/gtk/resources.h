// The files compiled into the executable with GResource: the page's assets
// and the bridge script.
#pragma once

#include <glib.h>

#include <string>

namespace orv::gtk {

inline constexpr const char* kPageResourcePrefix = "/orv/ui";
inline constexpr const char* kBridgeScriptResource = "/orv/shell/bridge.js";

// Makes the compiled-in files reachable; idempotent.
void register_resources();

// The bytes of a compiled-in file (the caller unrefs them), or nullptr.
GBytes* lookup_resource(const std::string& path);

// A compiled-in text file as a string ("" when missing).
std::string resource_text(const std::string& path);

}  // namespace orv::gtk
