// The desktop's notification service played on a test's private session
// bus: it owns org.freedesktop.Notifications and keeps what Notify got.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv::test {

class FakeNotifications {
 public:
  explicit FakeNotifications(const std::string& bus_address);
  ~FakeNotifications();
  FakeNotifications(const FakeNotifications&) = delete;
  FakeNotifications& operator=(const FakeNotifications&) = delete;

  // True once the name is owned on the bus.
  bool serving() const;
  // {summary, body} of every notification so far.
  std::vector<std::pair<std::string, std::string>> received() const;

 private:
  void serve(const std::string& bus_address);
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  bool serving_ = false;
  std::vector<std::pair<std::string, std::string>> received_;
};

}  // namespace orv::test
