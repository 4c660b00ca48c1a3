/*
 * Guards a state folder with an flock on a file inside it. take opens the file and retries the
 * lock until it is held, fails for good or patience runs out. Only the held outcome carries a
 * descriptor; the others carry -1 and a sentence for the user. The lock lasts as long as that
 * descriptor is open, so exactly one object may own it, and moves hand it over.
 */
#include "runtime/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "base/errno_text.h"
#include "runtime/home_dir.h"

namespace orv {

namespace {

constexpr const char* kLockFile = "instance.lock";
constexpr std::chrono::milliseconds kRetryEvery{50};

}  // namespace

InstanceLock::InstanceLock(Outcome outcome, int fd, std::string problem)
    : outcome_(outcome), fd_(fd), problem_(std::move(problem)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : outcome_(other.outcome_),
      fd_(std::exchange(other.fd_, -1)),
      problem_(std::move(other.problem_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    // A lock this object already held is let go before it takes over the other one.
    if (fd_ >= 0) ::close(fd_);
    outcome_ = other.outcome_;
    fd_ = std::exchange(other.fd_, -1);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  // Closing the file lets go of the lock.
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock InstanceLock::take(const std::filesystem::path& state_folder,
                                std::chrono::milliseconds patience) {
  const std::filesystem::path file = state_folder / kLockFile;
  const std::string name = path_to_text(file);
  // A folder that cannot be made shows in the open below.
  std::error_code ignored;
  std::filesystem::create_directories(state_folder, ignored);
  // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
  // the lock after this process ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return {Outcome::unavailable, -1, "cannot open " + name + ": " + errno_text(errno)};
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {Outcome::held, fd, ""};
    // Saved because the close below may change errno.
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      return {Outcome::unavailable, -1, "cannot lock " + name + ": " + errno_text(error)};
    }
    // Checked after an attempt, so zero patience still tries once. With 120 ms the tries fall at
    // about 0, 50, 100 and 150 ms: the last wait may overrun the deadline.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryEvery);
  }
  ::close(fd);
  return {Outcome::busy, -1, "another running copy is using " + path_to_text(state_folder)};
}

}  // namespace orv
