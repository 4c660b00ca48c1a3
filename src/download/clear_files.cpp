#include "download/clear_files.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "download/area_files.h"
#include "download/download_location.h"
#include "download/state_file.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Absolute, with "." and ".." resolved by text and no trailing separator.
fs::path normal_form(const std::string& text) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(text), error);
  if (error) absolute = fs::path(text);
  fs::path normal = absolute.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

// The first component of `path` below `folder`, or nullopt when `path` is
// not strictly inside `folder`.
std::optional<std::string> component_below(const fs::path& folder, const fs::path& path) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    if (inner == path.end() || *inner != *outer) return std::nullopt;
  }
  if (inner == path.end()) return std::nullopt;
  return inner->string();
}

// A name written on another system may use "\" as its separator: keep what
// comes before it, after any leading ones.
std::string cut_at_backslash(const std::string& component) {
  const std::size_t start = component.find_first_not_of('\\');
  if (start == std::string::npos) return {};
  const std::size_t end = component.find('\\', start);
  return component.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool is_safe_name(const std::string& name) {
  return !name.empty() && name != "." && name != "..";
}

void delete_real_folder(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return;
  fs::remove_all(folder, error);
}

}  // namespace

std::optional<std::string> find_studio_folder(
    const std::optional<std::string>& download_path,
    const std::unordered_set<std::string>& completed_paths) {
  if (!download_path || download_path->empty()) return std::nullopt;
  const fs::path folder = normal_form(expand_tilde(*download_path));
  for (const std::string& completed : completed_paths) {
    std::optional<std::string> below = component_below(folder, normal_form(completed));
    if (!below) continue;
    std::string name = cut_at_backslash(*below);
    if (is_safe_name(name)) return (folder / name).string();
  }
  return std::nullopt;
}

void clear_files(AppState& state) {
  struct Snapshot {
    std::optional<std::string> download_path;
    std::optional<std::uint64_t> studio_id;
    std::unordered_set<std::string> completed_paths;
  };
  Snapshot copy = state.downloads.with([](const DownloadManagerState& area) {
    return Snapshot{area.download_path, area.studio_id, area.completed_paths};
  });
  std::optional<std::string> studio_folder =
      find_studio_folder(copy.download_path, copy.completed_paths);

  // Held from the clear to the deletion: no transfer of the cleared area
  // creates, fills or renames anything in the folder meanwhile or later.
  std::unique_lock files(area_files_lock());
  clear_in_memory_state(state);
  delete_state_file(copy.studio_id);
  if (studio_folder) delete_real_folder(*studio_folder);
}

}  // namespace orv
