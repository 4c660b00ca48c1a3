// Making room in the download folder: the item's folder with its missing
// parents, and plain files that stand where a folder (or a part file) must
// be moved aside under a free name instead of being overwritten. Only what
// lies strictly inside the download folder is ever moved: the way to it, and
// the folder itself, are the user's (see folder_paths.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orv {

// Renames the file or folder at `path` to `path` + ".__moved", or, when that
// name is taken, `path` + ".__moved-2", "-3", …: nothing is ever replaced.
// Returns the new path.
Result<std::string> move_aside(const std::string& path);

// The names it gives: is_moved_aside_name (catalog/naming.h).

struct MovedAside {
  std::string from;
  std::string to;
  bool operator==(const MovedAside&) const = default;
};

struct PreparedFolder {
  Status made = ok_status();
  std::optional<MovedAside> moved;  // also when the folder could not be made after all
};

// Creates `folder`, which lies inside the download folder `root`, with its
// missing parents. When a plain file (or a link to one) strictly inside
// `root`, reached through real folders, stands where a folder is needed, it
// is moved aside and the creation tried once more. A file on the way to
// `root`, or at it, fails the call with not_a_folder; so does any file in the
// way while `root` is empty (not known) or `folder` lies outside it. Other
// failures carry the file system's error text.
PreparedFolder prepare_folder(const std::string& root, const std::string& folder);

}  // namespace orv
