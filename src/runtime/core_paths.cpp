/*
 * Derives the state folder and credential file from the home folder.
 */
#include "runtime/core_paths.h"

#include <utility>

#include "runtime/home_dir.h"

namespace orv {
namespace {

constexpr const char* kStateFolder = ".orvelle-downloader";
constexpr const char* kCredentialFile = ".orvelle-downloader-auth.json";

}  // namespace

CorePaths core_paths_under(std::optional<std::filesystem::path> home) {
  // `base` is a copy made before `home` is moved from; an empty base leaves just the bare names.
  const std::filesystem::path base = home.value_or(std::filesystem::path());
  return CorePaths{std::move(home), base / kStateFolder, base / kCredentialFile};
}

CorePaths resolve_core_paths() {
  return core_paths_under(home_dir());
}

}  // namespace orv
