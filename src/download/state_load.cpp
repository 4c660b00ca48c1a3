// Reading a studio's state file and the journal that follows it into the
// download area (see state_file.h).
#include <string>
#include <string_view>
#include <utility>

#include "download/job_tally.h"
#include "download/state_disk.h"
#include "download/state_file.h"
#include "download/state_journal.h"
#include "json/json_reader.h"
#include "runtime/file_io.h"
#include "runtime/home_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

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
  const bool validators_known = loaded.completed_validators.size() == loaded.completed_paths.size();
  for (std::size_t i = 0; i < loaded.completed_paths.size(); ++i) {
    area.completed_paths.insert(loaded.completed_paths[i],
                                by_known ? loaded.completed_by[i] : std::string(),
                                validators_known ? loaded.completed_validators[i] : std::string());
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
  tally_loaded_parts(area);
}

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

}  // namespace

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

DownloadItem migrate_pre_key_item(DownloadItem item) {
  if (!item.key && item.catalog_id && item.catalog_id->find('/') != std::string::npos) {
    item.key = item.catalog_id;
    item.url.reset();
  }
  return item;
}

}  // namespace orv
