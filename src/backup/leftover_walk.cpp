/*
 * Walks a studio folder and hands over each regular file that is neither named nor kept for an
 * unfinished transfer. Paths are compared relative to the root, not to the studio folder.
 */
#include "backup/leftover_walk.h"

#include <filesystem>
#include <system_error>

#include "catalog/backup_folders.h"
#include "catalog/naming.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPart = ".part";

// A file the core keeps for a named entry while it is unfinished.
bool belongs_to_named(const std::string& relative, const std::string& name, const PathSet& named) {
  // Marks are skipped by name alone, whether or not their entry is named.
  if (is_part_mark_name(name)) return true;
  // "s/a.mp4.part" is skipped when "s/a.mp4" is named and handed over otherwise.
  return relative.ends_with(kPart) &&
         named.contains(std::string_view(relative).substr(0, relative.size() - kPart.size()));
}

}  // namespace

void walk_leftovers(const std::string& root, const std::string& studio_folder, const PathSet& named,
                    const std::function<void(const std::string&, std::uint64_t)>& take) {
  std::error_code error;
  fs::recursive_directory_iterator walk(studio_folder,
                                        fs::directory_options::skip_permission_denied, error);
  if (error) return;
  for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *walk;
    const std::string name = entry.path().filename().string();
    // Depth 0 is directly inside the studio folder; a folder of the same name deeper down is
    // walked normally.
    if (walk.depth() == 0 && is_backup_folder(name) && entry.is_directory(error)) {
      walk.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so links to files need their own test.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    const std::string relative = relative_to(root, entry.path().string());
    if (named.contains(relative) || belongs_to_named(relative, name, named)) continue;
    take(relative, entry.file_size(error));
  }
}

}  // namespace orv
