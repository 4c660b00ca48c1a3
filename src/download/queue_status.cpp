/*
 * Copies the download area into a plain status and turns that status into JSON. get_queue_status
 * reads the clock once and calls queue_status_of under the lock, so the counts, the job's figures,
 * the state word and the retry time describe the same moment. to_json works on the finished copy
 * and needs no lock.
 */
#include "download/queue_status.h"

#include "download/service_wait.h"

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
  // An absent optional is written as null, so the key is there either way.
  j["studioId"] = s.studio_id ? nlohmann::ordered_json(*s.studio_id) : nullptr;
  j["downloadPath"] = s.download_path ? nlohmann::ordered_json(*s.download_path) : nullptr;
  j["maxConcurrent"] = s.max_concurrent;
  j["bandwidthLimit"] = s.bandwidth_limit;
  j["paused"] = s.paused;
  j["state"] = s.state;
  j["retryInMs"] = s.retry_in_ms ? nlohmann::ordered_json(*s.retry_in_ms) : nullptr;
  nlohmann::ordered_json job;
  job["files"] = s.job.files;
  job["filesDone"] = s.job.files_done;
  job["filesOnDisk"] = s.job.on_disk_files;
  job["filesLeft"] = s.job.files_left;
  job["failed"] = s.job.failed;
  job["bytes"] = s.job.bytes;
  job["bytesDone"] = s.job.bytes_done;
  job["bytesOnDisk"] = s.job.on_disk_bytes;
  job["percentage"] = s.job.percentage;
  j["job"] = std::move(job);
  return j;
}

std::string_view queue_state_of(const DownloadManagerState& area,
                                std::chrono::steady_clock::time_point now) {
  // The order of the tests decides. A paused area with nothing left falls through to a later word,
  // and a cancelled one is named so even while its job still counts files.
  const bool work_left = !area.queue.empty() || !area.active.empty();
  if (area.paused && work_left) return "paused";
  if (area.cancelled) return "cancelled";
  if (work_left && service_wait_left_ms(area, now)) return "waiting";
  if (work_left) return "running";
  if (area.job.files != 0) return "finished";
  return "idle";
}

QueueStatus queue_status_of(const DownloadManagerState& area,
                            std::chrono::steady_clock::time_point now) {
  QueueStatus s;
  s.queued = area.queue.size();
  s.active = area.active.size();
  s.completed = area.completed_paths.size();
  s.failed = area.failed.size();
  // Failed items count too: 3 completed, 1 failed and 4 queued give 3 / 8, so 37.5 percent.
  s.total = s.queued + s.active + s.completed + s.failed;
  s.bytes_downloaded = area.completed_bytes;
  s.total_bytes = area.total_bytes;
  s.percentage =
      s.total == 0 ? 0.0 : static_cast<double>(s.completed) / static_cast<double>(s.total) * 100.0;
  s.studio_id = area.studio_id;
  s.download_path = area.download_path;
  s.max_concurrent = area.max_concurrent;
  s.bandwidth_limit = area.bandwidth_limit;
  s.paused = area.paused;
  s.job = job_figures(area);
  s.state = queue_state_of(area, now);
  // Uses the same `now` as the state, so the wait that made it "waiting" has not run out in
  // between.
  if (s.state == "waiting") s.retry_in_ms = service_wait_left_ms(area, now);
  return s;
}

QueueStatus get_queue_status(AppState& state) {
  const auto now = std::chrono::steady_clock::now();
  return state.download_area.with(
      [&](const DownloadManagerState& area) { return queue_status_of(area, now); });
}

}  // namespace orv
