#include "download/item_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "context/event_names.h"
#include "download/download_location.h"
#include "download/folder_rescue.h"
#include "download/progress.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The download folder of the area's job, expanded; empty when none is set or
// it needs an unknown home folder. Then nothing counts as inside it, and no
// file is moved.
std::string download_root(const CoreContext& ctx) {
  const std::optional<std::string> typed = ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return area.download_path; });
  if (!typed || typed->empty()) return {};
  Result<std::string> root = expand_tilde(*typed, ctx.paths->home);
  return root ? *root : std::string{};
}

// Whether a transfer may be writing in the folder: a part file is in it,
// at any depth. Such a folder is not moved from under it.
bool holds_part_files(const std::string& folder) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().ends_with(".part")) return true;
  }
  return static_cast<bool>(error);  // what cannot be looked at is not moved
}

}  // namespace

Status prepare_item_folder(const CoreContext& ctx, const DownloadItem& item) {
  PreparedFolder prepared = prepare_folder(download_root(ctx), item.path);
  if (prepared.moved) {
    ctx.shell->emit(event::kDownloadMovedAside,
                    moved_aside_payload(item, prepared.moved->from, prepared.moved->to));
  }
  return prepared.made;
}

void clear_the_way(const CoreContext& ctx, const DownloadItem& item, const std::string& part_path,
                   const std::string& final_path) {
  for (const std::string& path : {part_path, final_path}) (void)::rmdir(path.c_str());
  struct stat info {};
  if (::lstat(part_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (holds_part_files(part_path)) return;
  if (Result<std::string> moved = move_aside(part_path)) {
    ctx.shell->emit(event::kDownloadMovedAside, moved_aside_payload(item, part_path, *moved));
  }
}

}  // namespace orv
