// What a name from the catalog may be once it is a file or folder name on
// disk: one path component that cannot climb out of, or cut short, the path
// it is joined into.
#pragma once

#include <string_view>

namespace orv::fuzz {

// Not empty, not "." or "..", no "/" and no NUL.
inline bool is_safe_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A folder made of such components. Empty components (an empty playlist
// title) only double a "/" and are allowed.
inline bool is_safe_folder(std::string_view folder) {
  while (true) {
    const std::size_t end = folder.find('/');
    const std::string_view part = folder.substr(0, end);
    if (!part.empty() && !is_safe_component(part)) return false;
    if (end == std::string_view::npos) return true;
    folder.remove_prefix(end + 1);
  }
}

}  // namespace orv::fuzz
