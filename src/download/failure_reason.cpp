/*
 * Maps a transfer's failure text to one sentence for the user by searching it for known fragments.
 * failure_reason asks is_service_unreachable first, then walks the table, then falls back to a
 * general sentence; failed_files_of applies it to the failed list and keeps the raw text beside
 * the result.
 */
#include "download/failure_reason.h"

#include <array>

#include <nlohmann/json.hpp>

#include "download/service_wait.h"

namespace orv {
namespace {

struct Reason {
  std::string_view found;  // a part of the failure text
  std::string_view sentence;
};

// Looked for in this order: the first part found decides.
constexpr std::array<Reason, 16> kReasons = {{
    {"No space left on device", "The disk is full."},
    {"Disk quota exceeded", "The disk quota is used up."},
    {"Permission denied", "The download folder cannot be written to."},
    {"Read-only file system", "The download folder is on a read-only disk."},
    {"is a file, not a folder", "A file stands where the file's folder must be."},
    {"HTTP error: 404", "The file is no longer on the server."},
    {"HTTP error: 410", "The file is no longer on the server."},
    {"HTTP error: 401", "The server no longer accepts the sign-in; sign in again."},
    {"HTTP error: 403", "The server refused access to this file."},
    {"HTTP error: 429", "The server is busy; try again later."},
    {"HTTP error: 5", "The server had a problem with this file; try again later."},
    {"Incomplete: ", "The server sent less than the whole file."},
    {"Stream error: ", "The connection broke off during the download."},
    {"URL ", "The server did not give a download address for this file."},
    {"Not authenticated", "You are signed out; sign in again."},
    {"Request failed: ", "The server could not be reached for this file."},
}};

}  // namespace

std::string failure_reason(std::string_view message) {
  if (is_service_unreachable(message)) return "The service could not be reached.";
  for (const Reason& reason : kReasons) {
    // The search covers the whole text, not just its start, and earlier rows win: "Stream error:
    // No space left on device" gives the full-disk sentence, and "HTTP error: 503" matches the row
    // ending in 5.
    if (message.find(reason.found) != std::string_view::npos) return std::string(reason.sentence);
  }
  return "The file could not be downloaded.";
}

JsonText failed_files_of(const DownloadManagerState& area) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DownloadItem& item : area.failed) {
    // A missing failure text becomes an empty string, so the entry carries both reason and error
    // for each item.
    const std::string error = item.error.value_or(std::string());
    nlohmann::ordered_json entry;
    entry["id"] = item.id;
    entry["filename"] = item.filename;
    entry["path"] = item.path;
    entry["reason"] = failure_reason(error);
    entry["error"] = error;
    list.push_back(std::move(entry));
  }
  return JsonText::of(list);
}

}  // namespace orv
