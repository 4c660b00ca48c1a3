// The download folder as a place on disk: paths compared by their normal
// form, what lies strictly inside the folder, and what stands on the way to
// it. The way to the download folder, and the folder itself, are the user's:
// a job refuses a folder that passes through a file, and never moves one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orv {

// Absolute, with "." and ".." resolved by text and no trailing separator.
std::filesystem::path normal_form(const std::string& text);

// The number of components of a path in normal form.
std::size_t depth(const std::filesystem::path& path);

// `path` lies below `folder`, compared component by component (both in
// normal form); the folder itself is not inside.
bool strictly_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// The first of `folder` and its ancestors, from the top down, that exists but
// is not a folder (links followed): a file where the way needs a folder. None
// when the way is clear as far as it exists.
std::optional<std::string> file_on_the_way(const std::string& folder);

// The failure text for such a file.
std::string not_a_folder(const std::string& file);

}  // namespace orv
