// The two folders a backup keeps inside the studio folder beside the
// studio's files: its receipts and the versions a repair replaced. Their
// names hold a space, which no name the download list makes from a posting
// catalog does, so they never meet a catalog entry's folder there.
#pragma once

#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace orv {

inline constexpr std::string_view kReceiptsFolder = "Backup receipts";
inline constexpr std::string_view kPreviousVersionsFolder = "Previous versions";

// Whether a name directly inside the studio folder is one of the two.
bool is_backup_folder(std::string_view name);

// "{root}/{studio folder}": where the job puts the catalog's studio.
std::string studio_folder_path(const std::string& root, const CatalogResponse& catalog);

// The studio folder a path below `root` lies in ("{root}/{first folder}"),
// or "" when `path` is not below it.
std::string studio_folder_of(const std::string& root, const std::string& path);

// `path` relative to `folder` when it lies below it, else `path` unchanged.
std::string relative_to(const std::string& folder, const std::string& path);

}  // namespace orv
