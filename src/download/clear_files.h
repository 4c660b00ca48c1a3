// "Clear State + Files": forgets the studio's progress and deletes the studio
// folder its downloads went into. The folder is found from the completed
// paths, which come from a state file on disk, so the search trusts none of
// them: only a real folder strictly inside the download folder is deleted.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "state/app_state.h"

namespace orv {

// The studio folder: the download folder joined with the first path
// component after it of a completed path inside it (compared component by
// component after normalising both; a component is also cut at a "\").
// Never the download folder itself, never outside it, never "." or "..".
// Pure: the file system is not asked.
std::optional<std::string> find_studio_folder(
    const std::optional<std::string>& download_path,
    const std::unordered_set<std::string>& completed_paths);

// Clears the area, deletes the studio's state file, and deletes the studio
// folder with everything in it when it is a real folder (a symbolic link is
// never followed). File system failures are ignored.
void clear_files(AppState& state);

}  // namespace orv
