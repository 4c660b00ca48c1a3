// Serves the page's four files, compiled into the executable, under the app's
// own origin, each with its content type and the content security policy.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace orv::gtk {

// The content type of a page asset by its path ("/app.js"), or nullopt when
// the path names no asset.
std::optional<std::string_view> asset_content_type(std::string_view path);

// Registers the scheme on `context` and marks it secure (the page needs a
// secure context for crypto.subtle) and CORS-enabled (fetch of its own files).
void register_asset_scheme(WebKitWebContext* context);

}  // namespace orv::gtk
