/*
 * Builds the core's paths from a home folder and a configuration folder. resolve_core_paths()
 * reads both from the user's surroundings, while core_paths_under() works on its arguments alone
 * and touches no files.
 */
#include "runtime/core_paths.h"

#include <cstdlib>
#include <utility>

#include "runtime/home_dir.h"

namespace orv {
namespace {

constexpr const char* kStateFolder = ".orvelle-downloader";
constexpr const char* kCredentialFile = ".orvelle-downloader-auth.json";
constexpr const char* kSettingsFolder = "orvelle-downloader";

// A relative configuration home is ignored, as the base directory rules say.
std::filesystem::path config_folder(const std::filesystem::path& base,
                                    const std::optional<std::filesystem::path>& config_home) {
  if (config_home && config_home->is_absolute()) return *config_home;
  return base / ".config";
}

std::optional<std::filesystem::path> config_home_from_environment() {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  // A variable set to nothing counts as unset.
  if (!value || value[0] == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

CorePaths core_paths_under(std::optional<std::filesystem::path> home,
                           std::optional<std::filesystem::path> config_home) {
  // Copied out before `home` is moved into the result. Without a home the base is empty, and
  // joining gives bare names such as ".config/orvelle-downloader"; an absolute `config_home` still
  // applies.
  const std::filesystem::path base = home.value_or(std::filesystem::path());
  return CorePaths{std::move(home), base / kStateFolder, base / kCredentialFile,
                   config_folder(base, config_home) / kSettingsFolder};
}

CorePaths resolve_core_paths() {
  return core_paths_under(home_dir(), config_home_from_environment());
}

}  // namespace orv
