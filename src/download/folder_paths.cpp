/*
 * Compares paths by text in normal form and asks the disk which file, if any, blocks the way to a
 * folder.
 */
#include "download/folder_paths.h"

#include <iterator>
#include <system_error>

namespace orv {

namespace fs = std::filesystem;

fs::path normal_form(const std::string& text) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(text), error);
  if (error) absolute = fs::path(text);
  fs::path normal = absolute.lexically_normal();
  // A trailing separator leaves an empty last component, which would add one to depth and upset
  // strictly_inside; "/data/" becomes "/data", while the root stays as it is.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

std::size_t depth(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

bool strictly_inside(const fs::path& folder, const fs::path& path) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    // By components, "/data2/x" is not inside "/data", as a plain prefix test would claim.
    if (inner == path.end() || *inner != *outer) return false;
  }
  return inner != path.end();
}

std::optional<std::string> file_on_the_way(const std::string& folder) {
  fs::path at;
  for (const fs::path& part : fs::path(folder)) {
    at /= part;
    std::error_code error;
    const fs::file_status status = fs::status(at, error);
    // Nothing further down exists when this does not, or cannot be told.
    if (error || !fs::exists(status)) return std::nullopt;
    if (!fs::is_directory(status)) return at.string();
  }
  return std::nullopt;
}

std::string not_a_folder(const std::string& file) {
  return "\"" + file + "\" is a file, not a folder";
}

}  // namespace orv
