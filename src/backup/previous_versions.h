// Where a repair keeps a file before a new download replaces it:
// "{studio folder}/Previous versions/{UTC date}/{its path in the studio
// folder}". A kept version is never deleted nor written over: when that name
// is taken, the next free "name (2).ext", "name (3).ext", ... is used.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace orv {

// The place for `file` (below `studio_folder`) on `date` ("2027-01-03").
std::string previous_version_path(const std::string& studio_folder, const std::string& file,
                                  const std::string& date);

// "a (2).mp4" for "a.mp4" and 2; "notes (2)" for "notes". The number goes
// before the last extension of the last component.
std::string numbered_path(const std::string& path, unsigned number);

// Moves `file` to its place for the moment `wall_ms`, creating folders;
// the path it now has, or why it stays where it is.
Result<std::string> keep_previous_version(const std::string& studio_folder, const std::string& file,
                                          std::uint64_t wall_ms);

}  // namespace orv
