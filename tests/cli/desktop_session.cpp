/*
 * Runs dbus-daemon and Xvfb as child processes and learns from the first line each one writes
 * where it can be reached. The constructor starts both through start_reading_line and the
 * destructor ends both by PID. A start that fails throws nothing: it leaves the address or display
 * empty, so ready() has to be checked before the session is used.
 */
#include "cli/desktop_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace orv::test {

namespace {

// Starts `argv` with its stdout (or, for `on_fd` 3, that descriptor) on a
// pipe and reads the first line it writes there, waiting up to 20 s.
pid_t start_reading_line(std::vector<std::string> argv, int on_fd, std::string& line) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], on_fd);
    // Opened for reading and writing because it serves as stdin and as the outputs.
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    // When the line is expected on stdout, descriptor 1 already is the pipe and must not be
    // replaced.
    if (on_fd != 1) ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);  // the daemons' notes are not the test's
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char c = 0;
  // One byte at a time, so reading stops exactly at the newline, which is not kept. An end of file
  // also stops it and leaves `line` with what came so far.
  while (std::chrono::steady_clock::now() < deadline && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  ::close(fds[0]);
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

DesktopSession::DesktopSession() {
  bus_pid_ = start_reading_line({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, 1,
                                bus_address_);
  std::string number;
  display_pid_ = start_reading_line(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, 3, number);
  // Xvfb picks a free display itself and writes its bare number, so "99" becomes ":99".
  if (!number.empty()) display_ = ":" + number;
}

DesktopSession::~DesktopSession() {
  end(display_pid_);
  end(bus_pid_);
}

bool DesktopSession::name_has_owner(const std::string& name) const {
  // Each call opens a connection of its own and closes it again. No connection or no reply within
  // 5 seconds counts as no owner.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

}  // namespace orv::test
