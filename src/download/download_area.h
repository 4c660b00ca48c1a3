// The download area's own rules: its generations, the items in transfer, its
// clearing. A transfer belongs to the generation of the area it started in;
// once the area has been cleared or switched (its generation bumped), the
// transfer must change nothing of the new area. Persistence is the state
// file's (state_file.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/download_item.h"

namespace orv {

// Runs `change` on the area under its lock, only while the area is still in
// `generation`. False, changing nothing, when the area has moved on.
template <class F>
bool with_generation(AppState& state, std::uint64_t generation, F&& change) {
  return state.download_area.with([&](DownloadManagerState& area) {
    if (area.generation != generation) return false;
    change(area);
    return true;
  });
}

// Records `item` as in transfer: its id in the active list and a copy for
// saves.
inline void enter_active(DownloadManagerState& area, const DownloadItem& item) {
  area.active.push_back(item.id);
  area.in_transfer.push_back(item);
}

// Whether `a` and `b` are the same queue item. The id alone does not tell:
// a media listed in two playlists is queued twice under one id, once per
// playlist folder, so the item is its id at its final path.
inline bool same_item(const DownloadItem& a, const DownloadItem& b) {
  return a.id == b.id && a.path == b.path && a.filename == b.filename;
}

// Removes `item`'s copy from the items in transfer and one entry of its id
// from the active list (a copy of the same media elsewhere keeps its own).
// 0 when a cancel already dropped the item, else 1.
inline std::size_t leave_active(DownloadManagerState& area, const DownloadItem& item) {
  auto copy = std::ranges::find_if(
      area.in_transfer, [&](const DownloadItem& other) { return same_item(other, item); });
  if (copy == area.in_transfer.end()) return 0;
  area.in_transfer.erase(copy);
  if (auto id = std::ranges::find(area.active, item.id); id != area.active.end()) {
    area.active.erase(id);
  }
  return 1;
}

// The path a transfer of `item` renames its partial file to.
inline std::string final_path_of(const DownloadItem& item) {
  return item.path + "/" + item.filename;
}

// Empties the area's queue, lists and counters and bumps its generation; the
// studio, the download folder and the settings stay.
void clear_download_area(DownloadManagerState& area);

// The same on the shared state. Writes no file.
void clear_in_memory_state(AppState& state);

// Drops completed paths whose files are gone; true when it dropped any.
bool forget_missing_completed_paths(DownloadManagerState& area);

}  // namespace orv
