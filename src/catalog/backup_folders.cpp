/*
 * Builds and takes apart backup paths as plain text, without looking at the disk or resolving
 * "..".
 */
#include "catalog/backup_folders.h"

#include "catalog/naming.h"

namespace orv {

bool is_backup_folder(std::string_view name) {
  return name == kReceiptsFolder || name == kPreviousVersionsFolder;
}

std::string studio_folder_path(const std::string& root, const CatalogResponse& catalog) {
  const CatalogStudio studio = catalog.studio.value_or(CatalogStudio{});
  return root + "/" + studio_folder_name(studio.url, studio.id);
}

std::string studio_folder_of(const std::string& root, const std::string& path) {
  const std::string prefix = root + "/";
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return {};
  // Without a further slash, find gives npos and substr keeps the whole path: with root "/d", both
  // "/d/s" and "/d/s/a.mp4" give "/d/s".
  const std::size_t end = path.find('/', prefix.size());
  return path.substr(0, end);
}

std::string relative_to(const std::string& folder, const std::string& path) {
  const std::string prefix = folder + "/";
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

}  // namespace orv
