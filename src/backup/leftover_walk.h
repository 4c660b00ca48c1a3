// The files of a studio folder that the catalog no longer names, found by a
// walk that holds one folder's place at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/path_set.h"

namespace orv {

// Calls `take(path relative to root, size)` for every regular file under
// `studio_folder` (links not followed) whose path relative to `root` is not
// in `named`. Skipped: the backup's own folders at the top of the studio
// folder, part files of named entries ("X.part" for a named "X") and the
// marks beside part files. Unreadable folders are skipped.
void walk_leftovers(const std::string& root, const std::string& studio_folder, const PathSet& named,
                    const std::function<void(const std::string&, std::uint64_t)>& take);

}  // namespace orv
