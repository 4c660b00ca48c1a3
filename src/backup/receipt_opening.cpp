/*
 * Opens a receipt link only after two stages of checks: first the path's form, then what is on
 * disk at each level. open_backup_receipt takes the download folder from the current state,
 * expands it, lets refuse_receipt judge the path, and only then hands a file URL to the shell.
 */
#include "backup/receipt_opening.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "backup/receipt_naming.h"
#include "catalog/backup_folders.h"
#include "download/download_location.h"
#include "download/folder_paths.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

bool real_folder(const fs::path& path) {
  // lstat reports a link in the last component as a link, so it fails S_ISDIR. Links in earlier
  // components are still followed, which is why refuse_receipt asks about each folder separately.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool real_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string file_url(const std::string& path) {
  std::string url = "file://";
  // Unsigned bytes keep isalnum within its valid range and make %02X print two digits: a space
  // becomes %20, and a two-byte UTF-8 character becomes two escapes.
  for (unsigned char c : path) {
    const bool plain =
        std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      // Room for the percent sign, two hex digits and the closing null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

std::optional<std::string> refuse_receipt(const std::string& download_folder,
                                          const std::string& path) {
  const fs::path root = normal_form(download_folder);
  const fs::path file = normal_form(path);
  const fs::path receipts = file.parent_path();
  const fs::path studio = receipts.parent_path();
  const std::optional<std::string> stem = receipt_stem_of(file.filename().string());
  // The extension test is needed because receipt_stem_of accepts .json too. The last comparison
  // demands a path already in normal form, so the text checked here is the text opened later.
  if (!stem || file.extension() != ".html" || receipts.filename() != kReceiptsFolder ||
      studio.parent_path() != root || path != file.string()) {
    return "Not a backup receipt: " + path;
  }
  // Every folder from the download folder down is a real one.
  if (!real_folder(root) || !real_folder(studio) || !real_folder(receipts) || !real_file(file)) {
    return "Not a backup receipt: " + path;
  }
  return std::nullopt;
}

Result<JsonText> open_backup_receipt(const CoreContext& ctx, const std::string& path) {
  const std::optional<std::string> folder = ctx.state->download_area.with(
      [](const DownloadManagerState& area) { return area.download_path; });
  if (!folder || folder->empty()) return fail("No download folder");
  Result<std::string> root = expand_tilde(*folder, ctx.paths->home);
  if (!root) return fail(root.error());
  if (std::optional<std::string> refused = refuse_receipt(*root, path)) return fail(*refused);
  if (std::optional<std::string> error = ctx.shell->open_url(file_url(path))) {
    return fail("Failed to open the receipt: " + *error);
  }
  return JsonText::of(nlohmann::json(true));
}

}  // namespace orv
