// The per-studio state file: the download area's persisted form, kept in the
// state folder (".orvelle-downloader" in the home folder). A missing file
// counts as no file. A file that cannot be read counts as none too, and is
// kept aside under a new name instead of being replaced by the next save; a
// failed write leaves the file as it was. Both are reported to the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "model/app_state.h"
#include "model/download_item.h"
#include "model/download_state.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

// "<state folder>/state-<id>.json", or ".../state.json" without a studio.
std::filesystem::path state_file_path(const CorePaths& paths,
                                      std::optional<std::uint64_t> studio_id);

// Writes the area to its current studio's file. Saves never interleave: the
// snapshot is taken and written under one writer lock (taken before the
// area's lock, never inside it), so the file always ends with the newest
// snapshot. The file is replaced atomically. Never call it holding the area.
void save_state(AppState& state, const CorePaths& paths, Log& log);

// What a save on behalf of progress did.
enum class SaveOutcome { stale, snapshot, journal };

// The save asked for as transfers finish, and by the keep-alive. While the
// state file is at most `journal_threshold` bytes, or the queue changed in a
// way no record describes, it is save_state. Above it, the records of the
// completions and failures since the last save are appended to the file's
// journal (see download/state_journal.h), flushed to disk, and folded into a
// new snapshot once the journal is half the snapshot's size. Runs under the
// same writer lock as every other save. `generation`, when given, must still
// be the area's (else nothing is written: stale).
SaveOutcome save_progress(AppState& state, const CorePaths& paths, Log& log,
                          std::optional<std::uint64_t> generation, std::uint64_t journal_threshold);

// Totals since the process started, for benchmarks and tests.
struct StateWriteStats {
  std::uint64_t snapshots = 0;
  std::uint64_t snapshot_bytes = 0;
  std::uint64_t journal_writes = 0;
  std::uint64_t journal_bytes = 0;
};
StateWriteStats state_write_stats();

// Removes the studio's file and its journal (a missing file is fine). Taken under the writer
// lock, so a save already under way lands first and is removed with it.
void delete_state_file(const CorePaths& paths, std::optional<std::uint64_t> studio_id);

// Reads the file of the area's current studio into the area (startup), and
// replays the journal that follows it.
void load_state(AppState& state, const CorePaths& paths, Log& log);

// Reads "state-<studio_id>.json" into the area (studio switch).
void load_state_for_studio(AppState& state, const CorePaths& paths, Log& log,
                           std::uint64_t studio_id);

// Items written before storage keys existed kept the key in "catalog_id".
DownloadItem migrate_pre_key_item(DownloadItem item);

// Saves the area to the file of the studio it holds (when it holds one),
// clears it, makes `studio_id` its studio and reads that studio's file into
// it, with no other save in between (one then would write the cleared area
// over the studio's file).
void enter_studio(AppState& state, const CorePaths& paths, Log& log, std::uint64_t studio_id);

}  // namespace orv
