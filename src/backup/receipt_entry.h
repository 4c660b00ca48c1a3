// One line of a receipt and the run it sums up, as both forms (JSON and
// HTML) write them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct ReceiptEntry {
  std::string path;        // relative to the download folder
  std::uint64_t size = 0;  // the file's, else the catalog's (0: none known)
  // "in_backup", "skipped" (already there), "failed", "changed", "missing",
  // "different_size", "partial", "not_checked", "no_longer_on_service".
  std::string state;
  std::string reason;                       // why it failed or was not checked
  std::optional<std::int64_t> completed_s;  // the file's time, seconds since the epoch
};

struct ReceiptSummary {
  std::string kind;  // "job" or "verification"
  std::uint64_t studio_id = 0;
  std::string download_folder;
  std::uint64_t started_ms = 0;
  std::uint64_t ended_ms = 0;
  std::map<std::string, std::uint64_t> counts;  // by state
  std::uint64_t bytes = 0;                      // of the files in the backup
  std::string version;                          // the app's
};

// The words a person reads for a state: "In the backup", "Failed", ...
std::string_view state_words(std::string_view state);

}  // namespace orv
