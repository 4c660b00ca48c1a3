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
#include "download/state_journal.h"
#include "download/state_text.h"
#include "json/json_reader.h"
#include "runtime/clock.h"
#include "runtime/file_io.h"
#include "runtime/file_reports.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// One writer at a time for all state files: the file a save goes to is only
// known from the snapshot, which must be taken under this lock.
std::mutex& state_writer_lock() {
  static std::mutex lock;
  return lock;
}

// Guarded by the writer lock.
FileReports& state_file_reports() {
  static FileReports reports("state file");
  return reports;
}

// The file's items, ready for the area: queued items wait again, and items
// of older versions get their storage key.
void prepare_loaded_items(DownloadState& loaded) {
  loaded.queue.rewrite([](DownloadItem& item) {
    item.status = item_status::kQueued;
    item = migrate_pre_key_item(std::move(item));
  });
  for (DownloadItem& item : loaded.failed) item = migrate_pre_key_item(std::move(item));
}

// The job's tally as saved; a file of an older version, which kept none,
// gets the one its lists and counters describe.
JobTally loaded_tally(const DownloadState& loaded) {
  JobTally job;
  job.files = loaded.job_files;
  job.bytes = loaded.job_bytes;
  job.on_disk_files = loaded.job_on_disk_files;
  job.on_disk_bytes = loaded.job_on_disk_bytes;
  job.done_bytes = loaded.job_done_bytes;
  job.dropped_files = loaded.job_dropped_files;
  job.dropped_bytes = loaded.job_dropped_bytes;
  if (job.files == 0) {
    job.files = loaded.queue.size() + loaded.failed.size() + loaded.completed_paths.size();
    job.bytes = loaded.total_bytes;
    job.done_bytes = loaded.completed_bytes;
  }
  return job;
}

void install(DownloadManagerState& area, DownloadState&& loaded) {
  area.paused = loaded.paused;
  area.job = loaded_tally(loaded);
  area.studio_id = loaded.studio_id;
  area.download_path = std::move(loaded.download_path);
  area.completed_paths.clear();
  // A list of entries that does not match the paths one for one says nothing.
  const bool by_known = loaded.completed_by.size() == loaded.completed_paths.size();
  for (std::size_t i = 0; i < loaded.completed_paths.size(); ++i) {
    area.completed_paths.insert(loaded.completed_paths[i],
                                by_known ? loaded.completed_by[i] : std::string());
  }
  area.bytes_downloaded = loaded.bytes_downloaded;
  area.completed_bytes = loaded.completed_bytes;
  area.total_bytes = loaded.total_bytes;
  // An empty list in the file never replaces the area's list.
  if (!loaded.failed.empty()) area.failed = std::move(loaded.failed);
  if (!loaded.queue.empty()) {
    area.queue = std::move(loaded.queue);
  }
  if (area.paused) {
    area.queue.set_status([](std::string_view) { return true; }, item_status::kPaused);
  }
}

}  // namespace

fs::path state_file_path(const CorePaths& paths, std::optional<std::uint64_t> studio_id) {
  std::string name = studio_id ? "state-" + std::to_string(*studio_id) + ".json" : "state.json";
  return paths.state_folder / name;
}

DownloadState snapshot_download_state(const DownloadManagerState& area) {
  DownloadState out = download_state_head(area, 0);
  // Items in transfer lead the saved queue: a reader ignores "active", so a
  // restart resumes them first instead of losing them.
  out.queue.assign(area.in_transfer.begin(), area.in_transfer.end());
  for (const DownloadItem& item : area.queue) out.queue.push_back(item);
  out.active = area.active;
  out.failed = area.failed;
  for (auto it = area.completed_paths.begin(); it != area.completed_paths.end(); ++it) {
    out.completed_paths.push_back(*it);
    out.completed_by.push_back(it.note());
  }
  return out;
}

namespace {

// What the state file on disk holds, as this process last wrote or read it.
// Guarded by the writer lock.
struct OnDisk {
  fs::path path;
  std::size_t hash = 0;  // of the snapshot without its timestamp; 0 after a load
  std::size_t size = 0;
  std::uint64_t timestamp = 0;      // the snapshot's stamp, named by its journal
  std::uint64_t journal_bytes = 0;  // 0: no journal follows the snapshot yet
  std::uint64_t journaled_bytes_downloaded = 0;
  std::uint64_t weight = 0;  // the snapshot's size_weight
};

OnDisk& on_disk() {
  static OnDisk disk;
  return disk;
}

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

// What a snapshot's size grows with: an item's record is about five times
// a completed path.
std::uint64_t size_weight(const DownloadManagerState& area) {
  return 5 * (area.queue.size() + area.in_transfer.size() + area.failed.size()) +
         area.completed_paths.size() + 1;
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

namespace {

// A file that is there but cannot be used goes aside (see FileReports), and
// its journal with it: the next snapshot would remove the journal.
void set_aside_unreadable(const fs::path& path, std::string_view reason, Log& log) {
  state_file_reports().unreadable(log, path, reason);
  const fs::path journal = journal_path_for(path);
  if (is_missing(journal)) return;
  Result<fs::path> aside = move_aside(journal);
  if (aside) {
    log.warning("the state journal " + path_to_text(journal) + " is kept aside as " +
                path_to_text(*aside) + " with its state file");
  }
}

// The journal following a snapshot, or why there is none to replay. One that
// is there but cannot be read goes aside, so the next snapshot keeps it.
Result<std::string> read_journal(const fs::path& path, Log& log) {
  const fs::path journal_path = journal_path_for(path);
  Result<std::string> journal = read_whole_file(journal_path);
  if (!journal && !is_missing(journal_path)) {
    state_file_reports().unreadable(log, journal_path, journal.error());
  }
  return journal;
}

// Reads a state file and the journal following it into the area. The caller
// holds the writer lock: what is on disk is known to the next save.
void load_state_file(AppState& state, const fs::path& path, Log& log) {
  on_disk() = OnDisk{};
  Result<std::string> text = read_whole_file(path);
  if (!text) {
    if (!is_missing(path)) set_aside_unreadable(path, text.error(), log);
    return;
  }
  // The reader's message may quote the file; the report must not.
  Result<DownloadState> loaded = parse_json<DownloadState>(*text);
  if (!loaded) {
    set_aside_unreadable(path, "its content is not a state file", log);
    return;
  }
  prepare_loaded_items(*loaded);
  const std::uint64_t timestamp = loaded->timestamp;
  Result<std::string> journal = read_journal(path, log);
  OnDisk disk{path, 0, text->size(), timestamp, 0, loaded->bytes_downloaded, 0};
  text->clear();
  text->shrink_to_fit();
  state.download_area.with([&](DownloadManagerState& area) {
    install(area, std::move(*loaded));
    disk.weight = size_weight(area);
    if (!journal) return;
    const ReplayOutcome replay = replay_journal(*journal, timestamp, area);
    if (!replay.applies) return;
    // A clean journal is carried on; one with a cut or broken line is
    // folded into a snapshot at the next save, so no record is appended
    // behind the damage.
    if (replay.clean) {
      disk.journal_bytes = journal->size();
      disk.journaled_bytes_downloaded = area.bytes_downloaded;
    } else {
      area.needs_snapshot = true;
    }
  });
  on_disk() = disk;
}

}  // namespace

void load_state(AppState& state, const CorePaths& paths, Log& log) {
  std::lock_guard writer(state_writer_lock());
  auto studio_id =
      state.download_area.with([](DownloadManagerState& area) { return area.studio_id; });
  load_state_file(state, state_file_path(paths, studio_id), log);
}

void load_state_for_studio(AppState& state, const CorePaths& paths, Log& log,
                           std::uint64_t studio_id) {
  std::lock_guard writer(state_writer_lock());
  load_state_file(state, state_file_path(paths, studio_id), log);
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

DownloadItem migrate_pre_key_item(DownloadItem item) {
  if (!item.key && item.catalog_id && item.catalog_id->find('/') != std::string::npos) {
    item.key = item.catalog_id;
    item.url.reset();
  }
  return item;
}

}  // namespace orv
