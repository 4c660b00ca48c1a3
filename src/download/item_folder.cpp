#include "download/item_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "download/download_location.h"
#include "download/folder_rescue.h"
#include "download/progress.h"

namespace orv {
namespace {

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

}  // namespace

Status prepare_item_folder(const CoreContext& ctx, const DownloadItem& item) {
  PreparedFolder prepared = prepare_folder(download_root(ctx), item.path);
  if (prepared.moved) {
    ctx.shell->emit("download-moved-aside",
                    moved_aside_payload(item, prepared.moved->from, prepared.moved->to));
  }
  return prepared.made;
}

void clear_the_way(const CoreContext& ctx, const DownloadItem& item, const std::string& part_path,
                   const std::string& final_path) {
  for (const std::string& path : {part_path, final_path}) (void)::rmdir(path.c_str());
  struct stat info {};
  if (::lstat(part_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (Result<std::string> moved = move_aside(part_path)) {
    ctx.shell->emit("download-moved-aside", moved_aside_payload(item, part_path, *moved));
  }
}

}  // namespace orv
