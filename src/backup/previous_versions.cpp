/*
 * Moves a file into a dated folder below its studio folder, keeping its relative path.
 * keep_previous_version() creates the parent folders and tries one name after another;
 * move_unless_taken() makes each attempt and separates a taken name, which leads to the next
 * number, from a failure, which ends the search.
 */
#include "backup/previous_versions.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "backup/utc_text.h"
#include "base/errno_text.h"
#include "catalog/backup_folders.h"

namespace orv {
namespace {

enum class Moved { yes, taken, failed };

// Renames without ever replacing what stands at `to`. Where the file system
// cannot refuse a replacement itself, a hard link does; where it has no
// links either, the name is looked at first.
Moved move_unless_taken(const std::string& from, const std::string& to, int& error) {
  // The kernel tests the target and renames in one step, so no other process can put a file there
  // in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Moved::yes;
  }
  if (errno == EEXIST) return Moved::taken;
  // These errors can mean that the flag is not supported, so the fallbacks are tried; another one,
  // such as EACCES, is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = errno;
    return Moved::failed;
  }
  // link() fails with EEXIST rather than replace a file. The new name exists before the old one is
  // removed.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return Moved::yes;
  }
  if (errno == EEXIST) return Moved::taken;
  if (::access(to.c_str(), F_OK) == 0) return Moved::taken;
  if (::rename(from.c_str(), to.c_str()) == 0) return Moved::yes;
  error = errno;
  return Moved::failed;
}

}  // namespace

std::string previous_version_path(const std::string& studio_folder, const std::string& file,
                                  const std::string& date) {
  return studio_folder + "/" + std::string(kPreviousVersionsFolder) + "/" + date + "/" +
         relative_to(studio_folder, file);
}

std::string numbered_path(const std::string& path, unsigned number) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot in a folder name or at the start of the file name is no extension: "d.1/notes" becomes
  // "d.1/notes (2)" and ".env" becomes ".env (2)".
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

Result<std::string> keep_previous_version(const std::string& studio_folder, const std::string& file,
                                          std::uint64_t wall_ms) {
  const std::string target = previous_version_path(studio_folder, file, utc_date(wall_ms));
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), made);
  if (made) return fail("Cannot keep the previous version: " + made.message());
  // Number 1 is the plain name, so the first suffix is " (2)"; after 9999 taken names the search
  // gives up.
  for (unsigned number = 1; number < 10000; ++number) {
    const std::string to = number == 1 ? target : numbered_path(target, number);
    int error = 0;
    switch (move_unless_taken(file, to, error)) {
      case Moved::yes:
        return to;
      case Moved::taken:
        continue;
      case Moved::failed:
        return fail("Cannot keep the previous version: " + errno_text(error));
    }
  }
  return fail("Cannot keep the previous version: no free name");
}

}  // namespace orv
