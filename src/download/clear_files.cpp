#include "download/clear_files.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "catalog/backup_folders.h"
#include "catalog/naming.h"
#include "download/area_files.h"
#include "download/download_area.h"
#include "download/download_location.h"
#include "download/folder_paths.h"
#include "download/part_marks.h"
#include "download/state_file.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The receipts and kept versions of a studio folder ("{folder}/{studio}/
// Backup receipts/..."): the user's record of the backup, never the job's.
bool in_backup_folder(const fs::path& folder, const fs::path& path) {
  auto component = std::next(path.begin(), static_cast<std::ptrdiff_t>(depth(folder)));
  if (component == path.end() || ++component == path.end()) return false;
  return std::next(component) != path.end() && is_backup_folder(component->string());
}

void keep_if_clearable(const fs::path& folder, const std::string& text,
                       std::set<std::string>& kept) {
  if (text.empty() || is_moved_aside_name(text)) return;
  fs::path path = normal_form(text);
  if (strictly_inside(folder, path) && !in_backup_folder(folder, path)) kept.insert(path.string());
}

// Every folder between `folder` and `path` is a real folder, not a link, and
// `path` itself is a regular file.
bool is_file_reached_through_folders(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  fs::path at = folder;
  auto component = std::next(path.begin(), static_cast<std::ptrdiff_t>(depth(folder)));
  for (; std::next(component) != path.end(); ++component) {
    at /= *component;
    if (!fs::is_directory(fs::symlink_status(at, error))) return false;
  }
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// Deletes the files, then every folder above them that is left empty, the
// deepest first, stopping below the download folder.
void delete_job_files(const fs::path& folder, const std::vector<std::string>& paths) {
  std::set<fs::path> parents;
  std::error_code error;
  for (const std::string& text : paths) {
    const fs::path path(text);
    if (!is_file_reached_through_folders(folder, path)) continue;
    if (!fs::remove(path, error)) continue;
    for (fs::path up = path.parent_path(); up != folder && strictly_inside(folder, up);
         up = up.parent_path()) {
      parents.insert(up);
    }
  }
  std::vector<fs::path> bottom_up(parents.begin(), parents.end());
  std::stable_sort(bottom_up.begin(), bottom_up.end(),
                   [](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
  // remove() deletes a folder only when it is empty; a real folder was
  // checked on the way down.
  for (const fs::path& up : bottom_up) fs::remove(up, error);
}

}  // namespace

std::vector<std::string> clearable_paths(const std::optional<std::string>& download_folder,
                                         const std::vector<std::string>& completed_paths,
                                         const std::vector<std::string>& unfinished_paths) {
  if (!download_folder || download_folder->empty()) return {};
  const fs::path folder = normal_form(*download_folder);
  std::set<std::string> kept;
  for (const std::string& path : completed_paths) keep_if_clearable(folder, path, kept);
  for (const std::string& path : unfinished_paths) {
    if (path.empty()) continue;
    // The part file, and the mark beside it.
    keep_if_clearable(folder, path + ".part", kept);
    keep_if_clearable(folder, part_mark_path(path + ".part").string(), kept);
  }
  return {kept.begin(), kept.end()};
}

void clear_files(AppState& state, const CorePaths& paths) {
  struct Snapshot {
    std::optional<std::string> download_path;
    std::optional<std::uint64_t> studio_id;
    std::vector<std::string> completed;
    std::vector<std::string> unfinished;
  };
  Snapshot copy = state.download_area.with([](const DownloadManagerState& area) {
    Snapshot s{area.download_path, area.studio_id, {}, {}};
    for (const std::string& path : area.completed_paths) s.completed.push_back(path);
    for (const ItemQueue& dropped : area.dropped) {
      for (const DownloadItem& item : dropped) s.unfinished.push_back(final_path_of(item));
    }
    for (const DownloadItem& item : area.queue) s.unfinished.push_back(final_path_of(item));
    for (const DownloadItem& item : area.in_transfer) s.unfinished.push_back(final_path_of(item));
    for (const DownloadItem& item : area.failed) s.unfinished.push_back(final_path_of(item));
    return s;
  });
  std::optional<std::string> folder;
  if (copy.download_path && !copy.download_path->empty()) {
    // Without a home folder a "~" path names no folder: nothing is deleted.
    if (auto expanded = expand_tilde(*copy.download_path, paths.home)) folder = *expanded;
  }
  const std::vector<std::string> doomed = clearable_paths(folder, copy.completed, copy.unfinished);

  // Held from the clear to the deletion: no transfer of the cleared area
  // creates, fills or renames anything meanwhile or later.
  std::unique_lock files(area_files_lock());
  clear_in_memory_state(state);
  delete_state_file(paths, copy.studio_id);
  if (folder) delete_job_files(normal_form(*folder), doomed);
}

}  // namespace orv
