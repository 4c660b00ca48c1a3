#include "download/download_location.h"

#include <filesystem>
#include <optional>

#include "state/home_dir.h"

namespace orv {

std::string expand_tilde(const std::string& path) {
  if (path.size() < 2 || path.compare(0, 2, "~/") != 0) return path;
  std::optional<std::filesystem::path> home = home_dir();
  if (!home) return path;
  return path_to_text(*home / path.substr(2));
}

}  // namespace orv
