#include "download/studio_switch.h"

#include "download/state_file.h"

namespace orv {

QueueStatus switch_studio(AppState& state, std::uint64_t studio_id, Log& log) {
  auto current =
      state.downloads.with([](const DownloadManagerState& area) { return area.studio_id; });
  if (current != studio_id) {
    enter_studio(state, studio_id, log);
    verify_completed_paths(state, log);
  }
  return get_queue_status(state);
}

}  // namespace orv
