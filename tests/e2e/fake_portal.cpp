// A stand-in for the desktop's settings portal on a test's private bus. It
// answers Read of the appearance's "color-scheme" with the number it was
// started with; each number read on stdin becomes the new value and is
// announced with SettingChanged. Prints "ready" once it owns the portal's
// name and ends when stdin closes.
//   orv-fake-portal <bus address> <color-scheme>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Read is the one method described, so GDBus turns other method names away before on_call.
constexpr const char* kInterfaceXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// Shared by the callbacks, which all run on the one main loop, so `scheme` needs no lock.
struct Portal {
  GDBusConnection* bus;
  guint32 scheme;
  GMainLoop* loop;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  // The "&" borrows both strings from `parameters`; they are valid during this call and must not
  // be freed.
  g_variant_get(parameters, "(&s&s)", &space, &key);
  // Other settings get a D-Bus error and not an empty value, so the caller can tell that the
  // setting does not exist.
  if (g_strcmp0(method, "Read") != 0 || g_strcmp0(space, "org.freedesktop.appearance") != 0 ||
      g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "no such setting");
    return;
  }
  // Read wraps the value twice, as the portal does.
  GVariant* value = g_variant_new_variant(g_variant_new_uint32(portal->scheme));
  // The "v" in the format adds the outer wrapping around a value that is already a variant.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

gboolean on_input(GIOChannel* input, GIOCondition, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  gchar* line = nullptr;
  // An end of input or a read error leaves the loop, which ends the program. Nothing was read into
  // `line` then, so there is nothing to free.
  if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(portal->loop);
    return G_SOURCE_REMOVE;
  }
  // Parsing stops at the newline: "1\n" gives 1. A line that does not start with a number gives 0.
  portal->scheme = static_cast<guint32>(std::strtoul(line, nullptr, 10));
  g_free(line);
  // No destination is named, so the signal goes to every subscriber on the bus. The value is
  // wrapped once here, by the "v", and not twice as in the answer to Read.
  g_dbus_connection_emit_signal(portal->bus, nullptr, kPath, kSettings, "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(portal->scheme)),
                                nullptr);
  // Flushed before "changed" is printed, so whoever waits for that word knows the signal has left
  // this process.
  g_dbus_connection_flush_sync(portal->bus, nullptr, nullptr);
  std::printf("changed\n");
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  // stdout is fully buffered on a pipe, and without the flush the waiting test would not see the
  // line.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <bus address> <color-scheme>\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      argv[1],
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "cannot reach the bus: %s\n", error->message);
    return 1;
  }
  // Lives on main's stack, and the callbacks keep its address. That holds because main stays in
  // the loop for as long as they can be called.
  Portal portal{bus, static_cast<guint32>(std::strtoul(argv[2], nullptr, 10)),
                g_main_loop_new(nullptr, FALSE)};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // The object comes before the name, so Read can be answered by the time "ready" is printed.
  g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, &portal, nullptr,
                                    nullptr);
  // Returns at once; on_name is called later, from the running loop, when the bus has granted the
  // name.
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name, nullptr, nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  // G_IO_HUP wakes the loop when the other end closes without sending more, and on_input then
  // meets the end of input and quits.
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, &portal);
  g_main_loop_run(portal.loop);
  return 0;
}
