// A private session bus and a virtual display for one test, each a process
// of the test's own, ended by its PID (tests only).
#pragma once

#include <sys/types.h>

#include <string>

namespace orv::test {

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  bool ready() const { return !bus_address_.empty() && !display_.empty(); }
  const std::string& bus_address() const { return bus_address_; }
  const std::string& display() const { return display_; }  // ":N"

  // Whether `name` has an owner on the bus.
  bool name_has_owner(const std::string& name) const;

 private:
  pid_t bus_pid_ = -1;
  pid_t display_pid_ = -1;
  std::string bus_address_;
  std::string display_;
};

}  // namespace orv::test
