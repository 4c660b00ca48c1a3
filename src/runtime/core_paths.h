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
  // The user's settings of the app, beside the window's kept size:
  // "<config home>/orvelle-downloader".
  std::filesystem::path settings_folder;
};

// The paths under `home`; without one, the bare names (relative to the
// working folder). The paths keep the home folder's bytes exactly
// (path_to_text gives their text). The settings folder lies in
// `config_home` when it is given and absolute, else in "<home>/.config".
CorePaths core_paths_under(std::optional<std::filesystem::path> home,
                           std::optional<std::filesystem::path> config_home = std::nullopt);

// The paths under the current user's home folder (see home_dir) and
// configuration folder ($XDG_CONFIG_HOME, as the window finds it).
CorePaths resolve_core_paths();

}  // namespace orv
