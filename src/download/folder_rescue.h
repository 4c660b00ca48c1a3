// Making room in the download folder: the item's folder with its missing
// parents, and plain files that stand where a folder (or a part file) must
// be moved aside under a free name instead of being overwritten.
#pragma once

#include <string>

#include "base/result.h"

namespace orv {

// Renames the file or folder at `path` to `path` + ".__moved", or, when that
// name is taken, `path` + ".__moved-2", "-3", …: nothing is ever replaced.
// Returns the new path.
Result<std::string> move_aside(const std::string& path);

// Creates `folder` with its missing parents. When a plain file stands where a
// folder is needed, moves it aside (see move_blocking_files) and tries once
// more. Fails with the file system's error text.
Status prepare_folder(const std::string& folder);

// Moves aside every plain file among `folder` and its ancestors. Errors are
// ignored; the walk always completes.
void move_blocking_files(const std::string& folder);

}  // namespace orv
