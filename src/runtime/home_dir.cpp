/*
 * Finds the user's home folder, from the environment first and the passwd database second, and
 * makes paths printable.
 */
#include "runtime/home_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/utf8.h"

namespace orv {
namespace {

std::optional<std::filesystem::path> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  // The entry's strings lie in buffer, so the folder is copied into a path before buffer goes
  // away.
  if (!found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    return std::filesystem::path(home);
  }
  return passwd_home();
}

std::string path_to_text(const std::filesystem::path& path) {
  return to_valid_utf8(path.native());
}

}  // namespace orv
