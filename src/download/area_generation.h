// Changes to the download area made on behalf of a transfer. A transfer
// belongs to the generation of the area it started in; once the area has been
// cleared or switched (its generation bumped), the transfer must change
// nothing of the new area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "state/app_state.h"

namespace orv {

// Runs `change` on the area under its lock, only while the area is still in
// `generation`. False, changing nothing, when the area has moved on.
template <class F>
bool with_generation(AppState& state, std::uint64_t generation, F&& change) {
  return state.downloads.with([&](DownloadManagerState& area) {
    if (area.generation != generation) return false;
    change(area);
    return true;
  });
}

// Removes every entry equal to `id` from the active list.
inline void remove_id(std::vector<std::string>& active, const std::string& id) {
  std::erase(active, id);
}

}  // namespace orv
