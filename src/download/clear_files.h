// "Clear State + Files": forgets the studio's progress and deletes what its
// job put on disk: the downloaded files at the completed paths and the partial
// files of the items it still knew, then the folders this leaves empty. The
// paths come from a state file on disk, so none is trusted: only a regular
// file strictly inside the download folder, reached through real folders (no
// link is followed), is deleted, and never the download folder itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "runtime/core_paths.h"

namespace orv {

// What clearing may delete of the job's files: the completed paths and the
// ".part" of every other file the job knows, each made absolute and normalised
// ("." and ".." resolved by text) and kept only when it lies strictly inside
// the download folder (compared component by component) and is not a
// ".__moved" file, which holds what stood in a transfer's way, nor inside a
// studio folder's "Backup receipts" or "Previous versions" (the user's record
// of the backup). Pure: the file system is not asked.
std::vector<std::string> clearable_paths(const std::optional<std::string>& download_folder,
                                         const std::vector<std::string>& completed_paths,
                                         const std::vector<std::string>& unfinished_paths);

// Clears the area, deletes the studio's state file, then deletes the job's
// files (clearable_paths) that are regular files reached through real folders
// below the download folder, and the folders left empty, bottom up, up to but
// never including the download folder. File system failures are ignored.
void clear_files(AppState& state, const CorePaths& paths);

}  // namespace orv
