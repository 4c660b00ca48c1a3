#include "download/state_file.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "download/state_text.h"
#include "state/file_io.h"
#include "state/home_dir.h"
#include "state/json_reader.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStateFolder = ".orvelle-downloader";

fs::path state_folder() {
  std::optional<fs::path> home = home_dir();
  return home ? *home / kStateFolder : fs::path(kStateFolder);
}

// One writer at a time for all state files: the file a save goes to is only
// known from the snapshot, which must be taken under this lock.
std::mutex& state_writer_lock() {
  static std::mutex lock;
  return lock;
}

std::uint64_t now_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

// The file's items, ready for the area: queued items wait again, and items
// of older versions get their storage key.
void prepare_loaded_items(DownloadState& loaded) {
  for (DownloadItem& item : loaded.queue) {
    item.status = item_status::kQueued;
    item = migrate_pre_key_item(std::move(item));
  }
  for (DownloadItem& item : loaded.failed) item = migrate_pre_key_item(std::move(item));
}

void install(DownloadManagerState& area, DownloadState&& loaded) {
  area.studio_id = loaded.studio_id;
  area.download_path = std::move(loaded.download_path);
  area.completed_paths.clear();
  area.completed_paths.insert(std::make_move_iterator(loaded.completed_paths.begin()),
                              std::make_move_iterator(loaded.completed_paths.end()));
  area.bytes_downloaded = loaded.bytes_downloaded;
  area.completed_bytes = loaded.completed_bytes;
  area.total_bytes = loaded.total_bytes;
  // An empty list in the file never replaces the area's list.
  if (!loaded.failed.empty()) area.failed = std::move(loaded.failed);
  if (!loaded.queue.empty()) {
    area.queue.assign(std::make_move_iterator(loaded.queue.begin()),
                      std::make_move_iterator(loaded.queue.end()));
  }
}

void clear_area(DownloadManagerState& area) {
  area.queue.clear();
  area.active.clear();
  area.in_transfer.clear();
  area.dropped_paths.clear();
  area.failed.clear();
  area.completed_paths.clear();
  area.bytes_downloaded = 0;
  area.completed_bytes = 0;
  area.total_bytes = 0;
  area.paused = false;
  area.cancelled = false;
  ++area.generation;
}

void load_state_file(AppState& state, const fs::path& path) {
  Result<std::string> text = read_whole_file(path);
  if (!text) return;
  Result<DownloadState> loaded = parse_json<DownloadState>(*text);
  if (!loaded) return;
  prepare_loaded_items(*loaded);
  state.downloads.with([&](DownloadManagerState& area) { install(area, std::move(*loaded)); });
}

}  // namespace

fs::path state_file_path(std::optional<std::uint64_t> studio_id) {
  std::string name = studio_id ? "state-" + std::to_string(*studio_id) + ".json" : "state.json";
  return state_folder() / name;
}

DownloadState snapshot_download_state(const DownloadManagerState& area) {
  DownloadState out;
  // Items in transfer lead the saved queue: a reader ignores "active", so a
  // restart resumes them first instead of losing them.
  out.queue.reserve(area.in_transfer.size() + area.queue.size());
  out.queue.assign(area.in_transfer.begin(), area.in_transfer.end());
  out.queue.insert(out.queue.end(), area.queue.begin(), area.queue.end());
  out.active = area.active;
  out.failed = area.failed;
  out.bytes_downloaded = area.bytes_downloaded;
  out.completed_bytes = area.completed_bytes;
  out.total_bytes = area.total_bytes;
  out.completed_paths.assign(area.completed_paths.begin(), area.completed_paths.end());
  out.studio_id = area.studio_id;
  out.download_path = area.download_path;
  return out;
}

namespace {

// What the writer last put in each file, the timestamp left out: a save of
// the same content again is skipped. Guarded by the writer lock.
struct LastWritten {
  fs::path path;
  std::size_t hash = 0;
  std::size_t size = 0;
};

LastWritten& last_written() {
  static LastWritten last;
  return last;
}

std::size_t content_hash(const StateText& state) {
  const std::string_view text(state.text);
  const std::size_t after = state.timestamp_at + state.timestamp_size;
  const std::hash<std::string_view> hash;
  return hash(text.substr(0, state.timestamp_at)) * 31 + hash(text.substr(after));
}

// Writes the text to its studio's file unless the file already holds the same
// content. The caller holds the writer lock.
void write_state(const std::optional<std::uint64_t>& studio_id, const StateText& state) {
  const fs::path path = state_file_path(studio_id);
  const std::size_t hash = content_hash(state);
  LastWritten& last = last_written();
  std::error_code ignored;
  if (last.path == path && last.hash == hash && last.size == state.text.size() &&
      fs::file_size(path, ignored) == last.size) {
    return;
  }
  fs::create_directories(state_folder(), ignored);
  if (write_file_atomically(path, state.text, 0666)) {
    last = LastWritten{path, hash, state.text.size()};
  } else {
    last = LastWritten{};
  }
}

// Takes the text under the writer lock (and the area's lock inside it) and
// writes it; `generation`, when given, must still be the area's.
bool write_snapshot(AppState& state, std::optional<std::uint64_t> generation) {
  std::lock_guard writer(state_writer_lock());
  std::optional<std::uint64_t> studio_id;
  std::optional<StateText> text =
      state.downloads.with([&](DownloadManagerState& area) -> std::optional<StateText> {
        if (generation && area.generation != *generation) return std::nullopt;
        studio_id = area.studio_id;
        return state_text_of(area, now_ms(), last_written().size);
      });
  if (!text) return false;
  write_state(studio_id, *text);
  return true;
}

}  // namespace

void save_state(AppState& state) {
  (void)write_snapshot(state, std::nullopt);
}

bool save_state_if_generation(AppState& state, std::uint64_t generation) {
  return write_snapshot(state, generation);
}

void delete_state_file(std::optional<std::uint64_t> studio_id) {
  std::lock_guard writer(state_writer_lock());
  last_written() = LastWritten{};
  std::error_code ignored;
  fs::remove(state_file_path(studio_id), ignored);
}

void load_state(AppState& state) {
  auto studio_id = state.downloads.with([](DownloadManagerState& area) { return area.studio_id; });
  load_state_file(state, state_file_path(studio_id));
}

void load_state_for_studio(AppState& state, std::uint64_t studio_id) {
  load_state_file(state, state_file_path(studio_id));
}

void enter_studio(AppState& state, std::uint64_t studio_id) {
  // A save between the clear and the load would write an empty queue over
  // the studio's file: the writer lock keeps every save out until the
  // studio's own state is in the area. The snapshot of the studio left and
  // the clear are one locked section, so nothing a transfer records in
  // between is lost.
  std::lock_guard writer(state_writer_lock());
  std::optional<std::uint64_t> left_studio;
  std::optional<StateText> left =
      state.downloads.with([&](DownloadManagerState& area) -> std::optional<StateText> {
        std::optional<StateText> text;
        left_studio = area.studio_id;
        if (area.studio_id) text = state_text_of(area, now_ms(), last_written().size);
        clear_area(area);
        area.studio_id = studio_id;
        return text;
      });
  if (left) write_state(left_studio, *left);
  load_state_for_studio(state, studio_id);
}

DownloadItem migrate_pre_key_item(DownloadItem item) {
  if (!item.key && item.catalog_id && item.catalog_id->find('/') != std::string::npos) {
    item.key = item.catalog_id;
    item.url.reset();
  }
  return item;
}

void verify_completed_paths(AppState& state) {
  bool removed = state.downloads.with([](DownloadManagerState& area) {
    return std::erase_if(area.completed_paths, [](const std::string& path) {
             std::error_code error;
             return !fs::exists(path, error);
           }) > 0;
  });
  if (removed) save_state(state);
}

void clear_in_memory_state(AppState& state) {
  state.downloads.with(clear_area);
}

}  // namespace orv
