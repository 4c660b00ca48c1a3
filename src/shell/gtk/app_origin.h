// The page's own origin: its assets are served under a scheme of the app's
// own, and nothing outside that origin may load in the window.
#pragma once

#include <string_view>

namespace orv::gtk {

inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAssetHost = "localhost";
inline constexpr const char* kPageUrl = "app://localhost/index.html";

// Sent with every asset. The bridge is a WebKit message channel, not a URL,
// so connect-src needs nothing beyond the page's own origin and https.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; "
    "img-src 'self' https: data:; "
    "connect-src 'self' https:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'";

// True for a URI of the app's own origin (app://localhost/..., no port, no
// user part).
bool is_app_uri(const char* uri);

}  // namespace orv::gtk
