/*
 * Runs a short script in the page with `name` and `payload` as function arguments. Because they
 * are never pasted into the script's source, quotes and line breaks in them need no escaping.
 */
#include "shell/gtk/event_delivery.h"

namespace orv::gtk {

namespace {

constexpr const char* kDeliverBody =
    "const bridge = window.__ORVELLE__;"
    "if (bridge) bridge.event.__deliver(name, payload);";

// GVariant strings must be UTF-8.
GVariant* utf8_string(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return g_variant_new_string(text.c_str());
  }
  // Invalid bytes become U+FFFD, so the event still goes out, with altered text.
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  GVariant* value = g_variant_new_string(fixed);
  g_free(fixed);
  return value;
}

}  // namespace

void deliver_event(WebKitWebView* view, const std::string& name, const std::string& payload) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The builder takes over the floating reference that utf8_string returns, so nothing is unreffed
  // here.
  g_variant_builder_add(&arguments, "{sv}", "name", utf8_string(name));
  g_variant_builder_add(&arguments, "{sv}", "payload", utf8_string(payload));
  webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orv::gtk
