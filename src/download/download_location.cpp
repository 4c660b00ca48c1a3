/*
 * Turns the typed folder text into a path and measures what a studio folder already holds.
 * check_download_path expands the text, looks for a file on the way, then counts the studio folder
 * only when everything above it exists. The count is a recursion between count_folder, which
 * guards against loops, and count_into, which lists one folder; both add to one shared total. File
 * system errors end a branch or leave a default value.
 */
#include "download/download_location.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "base/utf8.h"
#include "catalog/naming.h"
#include "download/folder_paths.h"
#include "download/state_file.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Holds when to_valid_utf8 changes nothing, so the repair routine doubles as the test.
bool is_utf8(const std::string& name) {
  return to_valid_utf8(name) == name;
}

bool is_partial(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".part") == 0;
}

bool exists_following_links(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// A folder's identity on its device: a link back to a folder being walked
// would otherwise never end.
using FolderId = std::pair<dev_t, ino_t>;

// Uses stat, which follows links, so a link and its target folder yield the same pair; none when
// stat fails.
std::optional<FolderId> folder_id(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

void count_into(const fs::path& folder, std::set<FolderId>& walking, FileCount& total);

void count_folder(const fs::path& folder, std::set<FolderId>& walking, FileCount& total) {
  std::optional<FolderId> id = folder_id(folder);
  // insert reports false when the folder is already on the way down to here: with a/b linking to
  // a, the walk enters a, meets a again at b and stops there.
  if (!id || !walking.insert(*id).second) return;
  count_into(folder, walking, total);
  // Removed again, so the set holds just the folders on the current branch; two sibling links to
  // one folder are both counted.
  walking.erase(*id);
}

void count_into(const fs::path& folder, std::set<FolderId>& walking, FileCount& total) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return;
  for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
    if (error) return;
    const fs::directory_entry& entry = *listing;
    std::error_code entry_error;
    if (entry.is_directory(entry_error)) {
      count_folder(entry.path(), walking, total);
      continue;
    }
    const std::string name = entry.path().filename().string();
    if (!is_utf8(name) || is_partial(name)) continue;
    ++total.count;
    const std::uintmax_t size = fs::file_size(entry.path(), entry_error);
    if (!entry_error) total.bytes += size;
  }
}

}  // namespace

Result<std::string> expand_tilde(const std::string& path, const std::optional<fs::path>& home) {
  const bool home_rest = path.size() >= 2 && path.compare(0, 2, "~/") == 0;
  if (!home_rest && path != "~") return path;
  if (!home) return fail("No home folder is known for \"" + path + "\"");
  // With home /home/u, "~/data" leaves "data" after the cut and becomes /home/u/data.
  return path_to_text(home_rest ? *home / path.substr(2) : *home);
}

void set_download_path(AppState& state, const CorePaths& paths, Log& log, const std::string& path) {
  state.download_area.with([&](DownloadManagerState& area) { area.download_path = path; });
  save_state(state, paths, log);
}

FileCount count_files_recursive(const std::string& folder) {
  FileCount total;
  std::set<FolderId> walking;
  count_folder(fs::path(folder), walking, total);
  return total;
}

nlohmann::ordered_json to_json(const DownloadPathCheck& check) {
  return {{"exists", check.exists},
          {"file_count", check.file_count},
          {"file_in_the_way", check.file_in_the_way ? nlohmann::ordered_json(*check.file_in_the_way)
                                                    : nlohmann::ordered_json(nullptr)},
          {"folder_name", check.folder_name ? nlohmann::ordered_json(*check.folder_name)
                                            : nlohmann::ordered_json(nullptr)},
          {"studio_folder_exists", check.studio_folder_exists},
          {"total_bytes", check.total_bytes}};
}

DownloadPathCheck check_download_path(const std::string& download_path,
                                      const std::string& studio_url,
                                      const std::optional<fs::path>& home) {
  DownloadPathCheck check;
  if (!studio_url.empty()) check.folder_name = studio_folder_name(studio_url, std::nullopt);
  Result<std::string> expanded = expand_tilde(download_path, home);
  if (!expanded) return check;
  const fs::path folder = *expanded;
  // Asked before the existence test, so a path that runs through a file reports that file although
  // the folder itself does not exist.
  check.file_in_the_way = file_on_the_way(*expanded);
  if (!exists_following_links(folder)) return check;
  check.exists = true;
  if (check.file_in_the_way) return check;
  if (studio_url.empty()) return check;
  // folder_name has a value here, since an empty studio_url has already returned.
  const fs::path studio_folder = folder / *check.folder_name;
  if (!exists_following_links(studio_folder)) return check;
  check.studio_folder_exists = true;
  FileCount found = count_files_recursive(studio_folder.string());
  check.file_count = found.count;
  check.total_bytes = found.bytes;
  return check;
}

}  // namespace orv
