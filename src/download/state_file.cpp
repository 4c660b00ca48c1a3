#include "download/state_file.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "download/download_area.h"
#include "download/state_disk.h"
#include "download/state_journal.h"
#include "download/state_text.h"
#include "runtime/clock.h"
#include "runtime/file_io.h"
#include "runtime/file_reports.h"

namespace orv {

namespace fs = std::filesystem;

std::mutex& state_writer_lock() {
  static std::mutex lock;
  return lock;
}

FileReports& state_file_reports() {
  static FileReports reports("state file");
  return reports;
}

OnDisk& on_disk() {
  static OnDisk disk;
  return disk;
}

std::uint64_t size_weight(const DownloadManagerState& area) {
  return 5 * (area.queue.size() + area.in_transfer.size() + area.failed.size()) +
         area.completed_paths.size() + 1;
}

fs::path state_file_path(const CorePaths& paths, std::optional<std::uint64_t> studio_id) {
  std::string name = studio_id ? "state-" + std::to_string(*studio_id) + ".json" : "state.json";
  return paths.state_folder / name;
}

namespace {

struct WriteTotals {
  std::atomic<std::uint64_t> snapshots{0};
  std::atomic<std::uint64_t> snapshot_bytes{0};
  std::atomic<std::uint64_t> journal_writes{0};
  std::atomic<std::uint64_t> journal_bytes{0};
};

WriteTotals& write_totals() {
  static WriteTotals totals;
  return totals;
}

// A snapshot of the area, streamed to a temporary file under the area's
// lock, to be renamed over `path` (or dropped when the file already holds
// the same content). A large queue's text is never whole in memory.
struct Snapshot {
  fs::path path;
  std::unique_ptr<AtomicFileWriter> file;
  std::size_t hash = 0;  // of the text without its timestamp
  std::size_t size = 0;
  std::uint64_t timestamp = 0;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t weight = 0;
};

// Passes the text to the temporary file, hashing all of it but the
// timestamp: two snapshots of the same content hash alike.
class SnapshotSink : public StateTextSink {
 public:
  explicit SnapshotSink(Snapshot& snapshot) : snapshot_(snapshot) {}
  void append(std::string_view piece) override {
    snapshot_.hash = (snapshot_.hash ^ std::hash<std::string_view>()(piece)) * 0x100000001b3ull;
    write(piece);
  }
  void timestamp(std::string_view digits) override { write(digits); }

 private:
  void write(std::string_view piece) {
    snapshot_.size += piece.size();
    snapshot_.file->append(piece);
  }
  Snapshot& snapshot_;
};

// Called under the writer lock and the area's lock. Each snapshot of a file
// gets a newer stamp than the last, so a journal never seems to follow a
// snapshot written after it. The pending records are in the snapshot now.
Snapshot take_snapshot(DownloadManagerState& area, const fs::path& path) {
  const OnDisk& disk = on_disk();
  Snapshot out;
  out.path = path;
  const std::uint64_t now = system_wall_ms();
  out.timestamp = disk.path == path ? std::max(now, disk.timestamp + 1) : now;
  out.bytes_downloaded = area.bytes_downloaded;
  out.weight = size_weight(area);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  out.file = std::make_unique<AtomicFileWriter>(path, 0666);
  SnapshotSink sink(out);
  write_state_text(area, out.timestamp, sink);
  area.journal_pending.clear();
  area.needs_snapshot = false;
  return out;
}

// Whether the file on disk already says all the snapshot says: the same
// content, and no journal after it (one says more than the file alone, even
// when the area has come back to the file's content since).
bool already_on_disk(const Snapshot& snapshot) {
  const OnDisk& disk = on_disk();
  std::error_code ignored;
  return disk.path == snapshot.path && disk.hash == snapshot.hash && disk.size == snapshot.size &&
         fs::file_size(snapshot.path, ignored) == snapshot.size && disk.journal_bytes == 0 &&
         is_missing(journal_path_for(snapshot.path));
}

// Puts the snapshot in place unless the file already holds it, then drops
// the journal it replaces. A crash before the journal is gone leaves a
// journal naming the older stamp, which a load ignores. The caller holds the
// writer lock.
void write_state(Snapshot&& snapshot, Log& log) {
  OnDisk& disk = on_disk();
  std::error_code ignored;
  if (!state_file_reports().may_replace(log, snapshot.path)) {
    disk = OnDisk{};
    return;
  }
  if (already_on_disk(snapshot)) return;  // the temporary goes with the writer
  if (Status committed = snapshot.file->commit(); !committed) {
    state_file_reports().save_failed(log, snapshot.path, committed.error());
    disk = OnDisk{};
    return;
  }
  state_file_reports().saved();
  fs::remove(journal_path_for(snapshot.path), ignored);
  disk = OnDisk{snapshot.path,
                snapshot.hash,
                snapshot.size,
                snapshot.timestamp,
                0,
                snapshot.bytes_downloaded,
                snapshot.weight};
  write_totals().snapshots.fetch_add(1, std::memory_order_relaxed);
  write_totals().snapshot_bytes.fetch_add(snapshot.size, std::memory_order_relaxed);
}

// Appends the records to the journal of the file on disk, starting it with
// its header when none follows the snapshot yet. The caller holds the writer
// lock.
bool append_journal(std::string records) {
  OnDisk& disk = on_disk();
  const bool fresh = disk.journal_bytes == 0;
  if (fresh) records.insert(0, journal_header(disk.timestamp));
  if (!append_to_file(journal_path_for(disk.path), records, fresh, 0666)) return false;
  disk.journal_bytes += records.size();
  write_totals().journal_writes.fetch_add(1, std::memory_order_relaxed);
  write_totals().journal_bytes.fetch_add(records.size(), std::memory_order_relaxed);
  return true;
}

// What a progress save found under the area's lock.
struct Progress {
  bool current = true;
  std::optional<Snapshot> snapshot;  // set when the journal cannot be used
  std::string records;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t generation = 0;
  std::uint64_t weight = 0;
};

Progress take_progress(DownloadManagerState& area, const CorePaths& paths,
                       std::optional<std::uint64_t> generation, std::uint64_t journal_threshold) {
  Progress out;
  if (generation && area.generation != *generation) {
    out.current = false;
    return out;
  }
  const fs::path path = state_file_path(paths, area.studio_id);
  const OnDisk& disk = on_disk();
  out.generation = area.generation;
  if (area.needs_snapshot || disk.path != path || disk.size <= journal_threshold) {
    out.snapshot = take_snapshot(area, path);
    return out;
  }
  out.records.swap(area.journal_pending);
  out.bytes_downloaded = area.bytes_downloaded;
  out.weight = size_weight(area);
  return out;
}

// A new snapshot once the journal is half the size a snapshot would have
// now (the file's size scaled by what the area holds since): the queue
// shrinks as files finish, and a load should not read more journal than
// snapshot. Each fold is smaller than the last, so a job writes a few
// snapshots in all.
bool journal_is_due_for_folding(std::uint64_t weight_now) {
  const OnDisk& disk = on_disk();
  const double snapshot_now = static_cast<double>(disk.size) * static_cast<double>(weight_now) /
                              static_cast<double>(std::max<std::uint64_t>(disk.weight, 1));
  return static_cast<double>(disk.journal_bytes) * 2 >= snapshot_now;
}

}  // namespace

void save_state(AppState& state, const CorePaths& paths, Log& log) {
  std::lock_guard writer(state_writer_lock());
  Snapshot snapshot = state.download_area.with([&](DownloadManagerState& area) {
    return take_snapshot(area, state_file_path(paths, area.studio_id));
  });
  write_state(std::move(snapshot), log);
}

SaveOutcome save_progress(AppState& state, const CorePaths& paths, Log& log,
                          std::optional<std::uint64_t> generation,
                          std::uint64_t journal_threshold) {
  std::lock_guard writer(state_writer_lock());
  Progress progress = state.download_area.with([&](DownloadManagerState& area) {
    return take_progress(area, paths, generation, journal_threshold);
  });
  if (!progress.current) return SaveOutcome::stale;
  if (progress.snapshot) {
    write_state(std::move(*progress.snapshot), log);
    return SaveOutcome::snapshot;
  }
  OnDisk& disk = on_disk();
  if (progress.bytes_downloaded != disk.journaled_bytes_downloaded) {
    progress.records += journal_bytes_downloaded(progress.bytes_downloaded);
  }
  if (progress.records.empty()) return SaveOutcome::journal;
  const bool appended = append_journal(std::move(progress.records));
  if (appended) disk.journaled_bytes_downloaded = progress.bytes_downloaded;
  // A failed append may have left a cut line that would swallow the next
  // record: a snapshot replaces the journal (and holds what was lost).
  if (appended && !journal_is_due_for_folding(progress.weight)) return SaveOutcome::journal;
  std::optional<Snapshot> fold =
      state.download_area.with([&](DownloadManagerState& area) -> std::optional<Snapshot> {
        if (area.generation != progress.generation) return std::nullopt;
        return take_snapshot(area, disk.path);
      });
  if (fold) write_state(std::move(*fold), log);
  return SaveOutcome::snapshot;
}

StateWriteStats state_write_stats() {
  const WriteTotals& totals = write_totals();
  return StateWriteStats{totals.snapshots.load(), totals.snapshot_bytes.load(),
                         totals.journal_writes.load(), totals.journal_bytes.load()};
}

void delete_state_file(const CorePaths& paths, std::optional<std::uint64_t> studio_id) {
  std::lock_guard writer(state_writer_lock());
  on_disk() = OnDisk{};
  const fs::path path = state_file_path(paths, studio_id);
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(journal_path_for(path), ignored);
}

void enter_studio(AppState& state, const CorePaths& paths, Log& log, std::uint64_t studio_id) {
  // A save between the clear and the load would write an empty queue over
  // the studio's file: the writer lock keeps every save out until the
  // studio's own state is in the area. The snapshot of the studio left and
  // the clear are one locked section, so nothing a transfer records in
  // between is lost.
  std::lock_guard writer(state_writer_lock());
  std::optional<Snapshot> left =
      state.download_area.with([&](DownloadManagerState& area) -> std::optional<Snapshot> {
        std::optional<Snapshot> snapshot;
        if (area.studio_id) snapshot = take_snapshot(area, state_file_path(paths, area.studio_id));
        clear_download_area(area);
        area.studio_id = studio_id;
        return snapshot;
      });
  if (left) write_state(std::move(*left), log);
  load_state_file(state, state_file_path(paths, studio_id), log);
}

}  // namespace orv
