// Where the core keeps its files: the home folder and what lies in it,
// resolved once at start and carried in the context, so no call re-reads
// $HOME and a test hands in a folder of its own.
#pragma once

#include <filesystem>
#include <optional>

namespace orv {

struct CorePaths {
  std::optional<std::filesystem::path> home;  // nullopt: no home folder is known
  std::filesystem::path state_folder;         // "<home>/.orvelle-downloader"
  std::filesystem::path credential_file;      // "<home>/.orvelle-downloader-auth.json"
};

// The paths under `home`; without one, the bare names (relative to the
// working folder). The paths keep the home folder's bytes exactly
// (path_to_text gives their text).
CorePaths core_paths_under(std::optional<std::filesystem::path> home);

// The paths under the current user's home folder (see home_dir).
CorePaths resolve_core_paths();

}  // namespace orv
