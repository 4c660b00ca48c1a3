// The current user's home folder, and paths turned into text for display
// and JSON.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orv {

// $HOME when it is set and not empty, else the home folder of the user's
// passwd entry; nullopt when neither gives one.
std::optional<std::filesystem::path> home_dir();

// The path's bytes as UTF-8 text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

}  // namespace orv
