/*
 * Empties the area for a fresh start and prunes completed paths that no longer exist on disk.
 */
#include "download/download_area.h"

#include <filesystem>
#include <system_error>

namespace orv {

void clear_download_area(DownloadManagerState& area) {
  area.queue.clear();
  area.active.clear();
  area.in_transfer.clear();
  area.dropped.clear();
  area.failed.clear();
  area.completed_paths.clear();
  area.bytes_downloaded = 0;
  area.completed_bytes = 0;
  area.total_bytes = 0;
  area.journal_pending.clear();
  area.needs_snapshot = false;
  area.paused = false;
  area.cancelled = false;
  area.job = {};
  area.service_wait = {};
  // The number counts up and is not reset, so a transfer begun before the clearing fails the
  // comparison in with_generation and changes nothing.
  ++area.generation;
}

void clear_in_memory_state(AppState& state) {
  state.download_area.with(clear_download_area);
}

bool forget_missing_completed_paths(DownloadManagerState& area) {
  return area.completed_paths.erase_if([](const std::string& path) {
    std::error_code error;
    return !std::filesystem::exists(path, error);
  }) > 0;
}

}  // namespace orv
