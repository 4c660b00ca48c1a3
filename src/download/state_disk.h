// What the state file's writer (state_file.cpp) and reader (state_load.cpp)
// share: the one writer lock, what the file on disk holds, and the reports
// about files that cannot be used. Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "model/app_state.h"
#include "runtime/file_reports.h"
#include "runtime/log.h"

namespace orv {

// One writer at a time for all state files: the file a save goes to is only
// known from the snapshot, which must be taken under this lock.
std::mutex& state_writer_lock();

// Guarded by the writer lock.
FileReports& state_file_reports();

// What the state file on disk holds, as this process last wrote or read it.
// Guarded by the writer lock.
struct OnDisk {
  std::filesystem::path path;
  std::size_t hash = 0;  // of the snapshot without its timestamp; 0 after a load
  std::size_t size = 0;
  std::uint64_t timestamp = 0;      // the snapshot's stamp, named by its journal
  std::uint64_t journal_bytes = 0;  // 0: no journal follows the snapshot yet
  std::uint64_t journaled_bytes_downloaded = 0;
  std::uint64_t weight = 0;  // the snapshot's size_weight
};

OnDisk& on_disk();

// What a snapshot's size grows with: an item's record is about five times
// a completed path.
std::uint64_t size_weight(const DownloadManagerState& area);

// Reads a state file and the journal following it into the area. The caller
// holds the writer lock: what is on disk is known to the next save.
void load_state_file(AppState& state, const std::filesystem::path& path, Log& log);

}  // namespace orv
