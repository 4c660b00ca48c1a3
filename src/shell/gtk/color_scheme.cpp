/*
 * Turns the desktop portal's colour-scheme setting into GTK's dark-theme preference. Following the
 * setting means subscribing to the portal's change signal and then reading the current value once.
 * Both routes unwrap the value with the same helper and apply it the same way, and a value that
 * states no preference writes nothing.
 */
#include "shell/gtk/color_scheme.h"

#include <gtk/gtk.h>

namespace orv::gtk {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Start-up waits this long at most for a portal that does not answer.
constexpr int kReadTimeoutMs = 500;

void apply_scheme(std::uint32_t scheme) {
  const std::optional<bool> dark = prefer_dark_for_scheme(scheme);
  if (!dark) return;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               *dark ? TRUE : FALSE, nullptr);
}

// The portal wraps the value in one variant (ReadOne) or two (Read).
std::optional<std::uint32_t> scheme_in(GVariant* value) {
  // The loop releases each layer as it steps inward, so it starts from a reference of its own and
  // leaves the caller's untouched. A Read reply holding a variant in a variant around uint32 1
  // takes two passes; the signal's value has already lost one layer in g_variant_get, so a plain
  // uint32 there takes none.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<std::uint32_t> scheme;
  // A value of another type yields nullopt, because g_variant_get_uint32 may only be called on a
  // uint32.
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

void read_scheme(GDBusConnection* bus) {
  // This call blocks the calling thread, hence the short timeout, and the no-auto-start flag keeps
  // it from launching a portal that is not running. No error is collected, so a failure shows only
  // as a null reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return;  // no portal: the GTK theme decides
  GVariant* value = g_variant_get_child_value(reply, 0);
  if (auto scheme = scheme_in(value)) apply_scheme(*scheme);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from the parameters and must not be freed; the value is a new
  // reference, released below whether or not the key matched.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (g_strcmp0(space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    if (auto scheme = scheme_in(value)) apply_scheme(*scheme);
  }
  g_variant_unref(value);
}

}  // namespace

std::optional<bool> prefer_dark_for_scheme(std::uint32_t scheme) {
  if (scheme == 1) return true;
  if (scheme == 2) return false;
  return std::nullopt;
}

void follow_desktop_color_scheme(GApplication* app) {
  // The application's own connection: no bus is started for this.
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus == nullptr) return;
  // Subscribing comes before reading so that a change made in between is still delivered. The
  // handler needs no user data, and the subscription is left in place for the life of the
  // connection.
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr,
                                     nullptr);
  read_scheme(bus);
}

}  // namespace orv::gtk
