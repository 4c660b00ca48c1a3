// Where downloads go: the user's folder text turned into a real path, the
// folder setting, and what the page previews of a studio folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/app_state.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

// The folder text as a path. A lone "~" is `home`; a leading "~/" is joined
// onto it by path rules ("~/" gives the home folder and "/", "~//data" gives
// "/data"). Anything else ("~user/x", a "~" further on, a relative path) is
// returned unchanged. Text that needs the home folder fails while none is
// known, instead of becoming a path relative to the working folder.
Result<std::string> expand_tilde(const std::string& path,
                                 const std::optional<std::filesystem::path>& home);

// Stores the folder text as typed (unexpanded, empty included) and saves.
void set_download_path(AppState& state, const CorePaths& paths, Log& log, const std::string& path);

struct FileCount {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  bool operator==(const FileCount&) const = default;
};

// Files under `folder`, following symbolic links to folders (a link back to
// a folder being walked is not entered again). Partial ".part" files and
// names that are not UTF-8 are skipped; unreadable entries are skipped, a
// broken link counts with no size.
FileCount count_files_recursive(const std::string& folder);

struct DownloadPathCheck {
  bool exists = false;
  std::uint64_t file_count = 0;
  std::optional<std::string> file_in_the_way;  // see file_on_the_way
  std::optional<std::string> folder_name;      // the studio folder's name, for the preview
  bool studio_folder_exists = false;
  std::uint64_t total_bytes = 0;
};

nlohmann::ordered_json to_json(const DownloadPathCheck& check);

// Whether the folder exists, the file on the way to it that a download job
// would refuse, and what its studio folder already holds. The studio folder
// is named by studio_folder_name from `studio_url` (the studio's URL slug, or
// its number when it has none), the folder a download job puts the studio's
// files in; the answer names it, so the page shows the core's name. Never
// fails: an error leaves a key at its starting value.
DownloadPathCheck check_download_path(const std::string& download_path,
                                      const std::string& studio_url,
                                      const std::optional<std::filesystem::path>& home);

}  // namespace orv
