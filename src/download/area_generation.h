// Changes to the download area made on behalf of a transfer. A transfer
// belongs to the generation of the area it started in; once the area has been
// cleared or switched (its generation bumped), the transfer must change
// nothing of the new area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/download_item.h"

#include "model/app_state.h"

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

// Removes every entry equal to `id` from the active list, and its copy. The
// number of ids removed: 0 when a cancel already dropped the item.
inline std::size_t leave_active(DownloadManagerState& area, const std::string& id) {
  std::erase_if(area.in_transfer, [&](const DownloadItem& item) { return item.id == id; });
  return std::erase(area.active, id);
}

// The path a transfer of `item` renames its partial file to.
inline std::string final_path_of(const DownloadItem& item) {
  return item.path + "/" + item.filename;
}

}  // namespace orv
