// The findings of a verification: a count of every state and, for each state
// but "in the backup", the files in it (paths relative to the download
// folder, with the catalog's size). `verify_backup` takes {"options": {...}},
// the same file-type filter as start_download (absent or null: every type),
// and answers:
//
//   {"studioId": 1001, "downloadFolder": "/home/ana/Orvelle",
//    "counts": {"in_backup": N, "missing": N, "different_size": N, "partial": N,
//               "changed": N, "not_checked": N, "no_longer_on_service": N},
//    "bytesInBackup": N,
//    "missing": [{"path": "harbor-light/Tour/a.mp4", "size": N}, ...],
//    "different_size": [{"path", "size", "localSize"}, ...],
//    "partial": [{"path", "size", "localSize"}, ...],    localSize: the ".part"'s
//    "changed": [{"path", "size", "localSize"}, ...],
//    "not_checked": [{"path", "size", "localSize", "reason"}, ...],
//    "no_longer_on_service": [{"path", "localSize"}, ...],
//    "receipt": "/home/ana/Orvelle/harbor-light/Backup receipts/2027-01-03 20-15-00.html"}
//
// The state names (counts and lists) are the receipts' too; "localSize" is
// the size on disk. "receipt" is absent when none could be written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/entry_check.h"

namespace orv {

// One catalog entry as checked, or (state nullopt) a file of the studio
// folder that the catalog no longer names.
struct CheckedEntry {
  std::string path;        // relative to the download folder
  std::uint64_t size = 0;  // the catalog's (0: none known)
  std::optional<EntryState> state;
  std::optional<std::uint64_t> local_size;  // of the file, or of its ".part"
  std::string reason;                       // why it was not checked
  std::optional<std::int64_t> modified_s;   // the local file's, seconds since the epoch
};

struct ListedFile {
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> local_size;
  std::string reason;
};

struct VerifyReport {
  static constexpr std::size_t kStates = 6;
  std::array<std::uint64_t, kStates> counts{};
  std::array<std::vector<ListedFile>, kStates> lists;  // "in_backup" stays empty
  std::uint64_t no_longer_on_service = 0;
  std::vector<ListedFile> gone;
  std::uint64_t bytes_in_backup = 0;

  void add(const CheckedEntry& entry);
  std::uint64_t count(EntryState state) const { return counts[static_cast<std::size_t>(state)]; }
  const std::vector<ListedFile>& list(EntryState state) const {
    return lists[static_cast<std::size_t>(state)];
  }
  std::uint64_t entries() const;
};

// The answer's fields but "studioId", "downloadFolder" and "receipt", each
// followed by a comma, written as text: a large studio's lists as a JSON
// tree would take many times their text.
void append_report_fields(std::string& out, const VerifyReport& report);

}  // namespace orv
