/*
 * Finds the kept download folder and uses it in two ways: as a start for the folder picker and as
 * the folder shown on the desktop. Both take the text from the shared download area and expand its
 * tilde first. The picker treats a failure there as no folder and falls back, while opening
 * reports it.
 */
#include "commands/download_folder.h"

#include <system_error>

#include "download/download_location.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  // With the error code overload a path that cannot be examined counts as no folder instead of
  // throwing.
  std::error_code error;
  return fs::is_directory(path, error);
}

std::optional<std::string> kept_folder_text(const CoreContext& ctx) {
  return ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return area.download_path; });
}

// The kept folder text as a path, or why there is none.
Result<std::string> kept_folder(const CoreContext& ctx) {
  const std::optional<std::string> text = kept_folder_text(ctx);
  if (!text || text->empty()) return fail("No download folder is set");
  return expand_tilde(*text, ctx.paths->home);
}

}  // namespace

std::string nearest_existing_folder(const std::string& folder,
                                    const std::optional<fs::path>& home) {
  if (!folder.empty()) {
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();  // "a/b/"
    // A relative text has no place on disk to start from.
    for (; path.is_absolute(); path = path.parent_path()) {
      if (is_folder(path)) return path.string();
      // The root's parent is the root itself, so without this stop the loop would not end. With
      // only /home/u present, /home/u/x/y is tried, then /home/u/x, then /home/u is returned.
      if (path == path.root_path()) break;
    }
  }
  if (home && is_folder(*home)) return home->string();
  return {};
}

std::string picker_start_folder(const CoreContext& ctx) {
  Result<std::string> folder = kept_folder(ctx);
  return nearest_existing_folder(folder ? *folder : std::string(), ctx.paths->home);
}

Result<JsonText> open_download_folder(const CoreContext& ctx) {
  Result<std::string> folder = kept_folder(ctx);
  if (!folder) return fail("Cannot open the download folder: " + folder.error());
  if (!is_folder(*folder)) {
    return fail("Cannot open the download folder: " + *folder +
                " does not exist yet (it is created on download)");
  }
  if (auto error = ctx.shell->open_folder(*folder)) {
    return fail("Cannot open the download folder: " + *error);
  }
  return JsonText::of(nlohmann::json(true));
}

}  // namespace orv
