/*
 * Makes one blocking Notify call on the session bus and reports whether a reply came back.
 */
#include "shell/cli/bus_notice.h"

#include <gio/gio.h>

#include "orv/build_settings.h"

namespace orv::cli {

namespace {

// A notification service that hangs must not hold the backup's end.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

bool send_bus_notice(const UserNotice& notice) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(build::kAppId));
  // g_variant_new takes over both builders and the call takes over the floating tuple, so none of
  // them is freed here. The 0u means that no earlier notice is replaced, and -1 leaves the display
  // time to the service.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", build::kProductName, 0u, build::kAppId, notice.title.c_str(),
                    notice.body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace orv::cli
