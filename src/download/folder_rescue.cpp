#include "download/folder_rescue.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMovedAside = ".__moved";
// Past this many taken names something is wrong; the caller sees the error.
constexpr int kMaxMovedNames = 1000;

bool blocked_by_file(const std::error_code& error) {
  return error == std::errc::file_exists || error == std::errc::not_a_directory;
}

std::string moved_name(const std::string& path, int number) {
  std::string name = path + kMovedAside;
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

}  // namespace

Result<std::string> move_aside(const std::string& path) {
  for (int number = 1; number <= kMaxMovedNames; ++number) {
    const std::string target = moved_name(path, number);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno != EEXIST) return fail(std::error_code(errno, std::generic_category()).message());
  }
  return fail("no free name to move it aside to");
}

void move_blocking_files(const std::string& folder) {
  fs::path ancestor;
  for (const fs::path& part : fs::path(folder)) {
    ancestor /= part;
    std::error_code error;
    if (!fs::is_regular_file(fs::status(ancestor, error))) continue;
    (void)move_aside(ancestor.string());
  }
}

Status prepare_folder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) return ok_status();
  if (!blocked_by_file(error)) return fail(error.message());
  move_blocking_files(folder);
  error.clear();
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok_status();
}

}  // namespace orv
