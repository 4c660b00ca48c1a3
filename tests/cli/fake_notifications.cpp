/*
 * Answers Notify on the given bus from a thread with its own GLib main context and keeps each
 * summary and body. The constructor starts that thread in serve, which connects, registers the
 * object, asks for the name and runs the loop until the destructor quits it. serving_ and
 * received_ are shared with the test's thread and are touched under mutex_.
 */
#include "cli/fake_notifications.h"

namespace orv::test {

namespace {

// GDBus checks calls against this description before on_call sees them, so the argument types and
// their order are settled there.
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/>"
    "</method></interface></node>";

}  // namespace

FakeNotifications::FakeNotifications(const std::string& bus_address) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Started in the body, not in the initializer list: the mutex and the results are declared after
  // thread_ and must exist before serve runs.
  thread_ = std::thread([this, bus_address] { serve(bus_address); });
}

FakeNotifications::~FakeNotifications() {
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // serve uses the loop and the context until it returns, so both are released only after the
  // join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeNotifications::serve(const std::string& bus_address) {
  // GDBus delivers an object's calls to the context that is the thread's default at registration.
  // Without this they would go to the global one, which this thread does not run.
  g_main_context_push_thread_default(context_);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so a client that finds the name also finds the
    // object.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned != nullptr) {
      g_variant_unref(owned);
      std::lock_guard hold(mutex_);
      serving_ = true;
    }
    // Calls are dispatched from here on; those that came in earlier wait in the context.
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context_);
}

void FakeNotifications::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  auto& fake = *static_cast<FakeNotifications*>(self);
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    // Counted from 0, the arguments are name, number, icon, summary and body. "&s" lends pointers
    // into `parameters`, and emplace_back copies the text.
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::lock_guard hold(fake.mutex_);
    fake.received_.emplace_back(summary, body);
  }
  // Every notification gets the id 1.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
}

bool FakeNotifications::serving() const {
  std::lock_guard hold(mutex_);
  return serving_;
}

std::vector<std::pair<std::string, std::string>> FakeNotifications::received() const {
  std::lock_guard hold(mutex_);
  // A copy made under the lock, so a test can walk through it while more notifications arrive.
  return received_;
}

}  // namespace orv::test
