#include "download/studio_switch.h"

#include "download/download_area.h"
#include "download/state_file.h"

namespace orv {

void verify_completed_paths(AppState& state, const CorePaths& paths, Log& log) {
  if (state.download_area.with(forget_missing_completed_paths)) save_state(state, paths, log);
}

QueueStatus switch_studio(AppState& state, const CorePaths& paths, Log& log,
                          std::uint64_t studio_id) {
  auto current =
      state.download_area.with([](const DownloadManagerState& area) { return area.studio_id; });
  if (current != studio_id) {
    enter_studio(state, paths, log, studio_id);
    verify_completed_paths(state, paths, log);
  }
  return get_queue_status(state);
}

}  // namespace orv
