#include "download/folder_rescue.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "download/folder_paths.h"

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

// The first entry below `root` on the way to `folder` that is not a real
// folder, when it is a plain file or a link to one: renaming it moves the
// entry, never what a link points to. A link to a folder leads out of the
// download folder's own tree, so nothing beyond it is touched. Both paths in
// normal form, `folder` strictly inside `root`.
std::optional<fs::path> blocking_file_inside(const fs::path& root, const fs::path& folder) {
  fs::path at = root;
  for (auto part = std::next(folder.begin(), static_cast<std::ptrdiff_t>(depth(root)));
       part != folder.end(); ++part) {
    at /= *part;
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(at, error))) continue;
    if (fs::is_regular_file(fs::status(at, error))) return at;
    return std::nullopt;
  }
  return std::nullopt;
}

PreparedFolder not_made(std::string why) {
  return {fail(std::move(why)), std::nullopt};
}

Status create_folders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok_status();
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

PreparedFolder prepare_folder(const std::string& root, const std::string& folder) {
  // Transfers at once may find the same file in their way: the first moves
  // it and makes the folder, in which another may already be writing before
  // a second rename would carry that folder off. One at a time, the second
  // finds the folder made.
  static std::mutex making_room;
  const std::lock_guard<std::mutex> one_at_a_time(making_room);
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) return {};
  if (!blocked_by_file(error)) return not_made(error.message());
  const fs::path top = normal_form(root);
  const fs::path own = normal_form(folder);
  const bool inside = !root.empty() && strictly_inside(top, own);
  if (std::optional<std::string> file = file_on_the_way(inside ? root : folder)) {
    return not_made(not_a_folder(*file));
  }
  const std::optional<fs::path> blocker = inside ? blocking_file_inside(top, own) : std::nullopt;
  if (!blocker) return not_made(error.message());
  Result<std::string> aside = move_aside(blocker->string());
  if (!aside) {
    return not_made("\"" + blocker->string() +
                    "\" is in the way and cannot be moved aside: " + aside.error());
  }
  return {create_folders(folder), MovedAside{blocker->string(), *aside}};
}

}  // namespace orv
