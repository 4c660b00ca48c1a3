/*
 * Copies the area's figures into a plain value under the lock, so the JSON can be built from that
 * copy without holding it.
 */
#include "download/queue_status.h"

namespace orv {

nlohmann::ordered_json to_json(const QueueStatus& s) {
  nlohmann::ordered_json j;
  j["queued"] = s.queued;
  j["active"] = s.active;
  j["completed"] = s.completed;
  j["failed"] = s.failed;
  j["total"] = s.total;
  j["bytesDownloaded"] = s.bytes_downloaded;
  j["totalBytes"] = s.total_bytes;
  j["percentage"] = s.percentage;
  // An unset studio or path is written as JSON null, so the key is present either way.
  j["studioId"] = s.studio_id ? nlohmann::ordered_json(*s.studio_id) : nullptr;
  j["downloadPath"] = s.download_path ? nlohmann::ordered_json(*s.download_path) : nullptr;
  j["maxConcurrent"] = s.max_concurrent;
  j["bandwidthLimit"] = s.bandwidth_limit;
  j["paused"] = s.paused;
  return j;
}

QueueStatus queue_status_of(const DownloadManagerState& area) {
  QueueStatus s;
  s.queued = area.queue.size();
  s.active = area.active.size();
  s.completed = area.completed_paths.size();
  s.failed = area.failed.size();
  // Summed from the copied counts, so the parts and the total agree; failed files count too, and 3
  // completed with 1 failed show 75 percent.
  s.total = s.queued + s.active + s.completed + s.failed;
  s.bytes_downloaded = area.completed_bytes;
  s.total_bytes = area.total_bytes;
  // An empty area needs its own case: 0.0 / 0.0 is NaN, which the JSON library writes as null
  // instead of a number.
  s.percentage =
      s.total == 0 ? 0.0 : static_cast<double>(s.completed) / static_cast<double>(s.total) * 100.0;
  s.studio_id = area.studio_id;
  s.download_path = area.download_path;
  s.max_concurrent = area.max_concurrent;
  s.bandwidth_limit = area.bandwidth_limit;
  s.paused = area.paused;
  return s;
}

QueueStatus get_queue_status(AppState& state) {
  return state.download_area.with(
      [](const DownloadManagerState& area) { return queue_status_of(area); });
}

}  // namespace orv
