// The system's words for an errno value, as every error value that comes
// from a system call carries them.
//
//   if (::fsync(fd) != 0) return fail(errno_text("fsync failed", errno));
//   // "fsync failed: No space left on device"
#pragma once

#include <string>
#include <system_error>

namespace orv {

// "No such file or directory". Safe from any thread, unlike strerror.
inline std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// "<what>: No such file or directory".
inline std::string errno_text(const char* what, int code) {
  return std::string(what) + ": " + errno_text(code);
}

}  // namespace orv
