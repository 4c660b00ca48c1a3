// The queue status the page reads: counts, bytes and settings of the download
// area, from one consistent snapshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "download/job_tally.h"
#include "model/app_state.h"

namespace orv {

struct QueueStatus {
  std::uint64_t queued = 0;
  std::uint64_t active = 0;
  std::uint64_t completed = 0;
  std::uint64_t failed = 0;
  std::uint64_t total = 0;
  std::uint64_t bytes_downloaded = 0;  // the area's completed_bytes
  std::uint64_t total_bytes = 0;
  double percentage = 0.0;  // completed files / all files x 100
  std::optional<std::uint64_t> studio_id;
  std::optional<std::string> download_path;
  std::uint64_t max_concurrent = 1;
  std::uint64_t bandwidth_limit = 0;
  bool paused = false;
  // What the user sees: the current job's figures and its state in one
  // word; the counts above are the area's, kept for older pages.
  JobFigures job;
  std::string_view state = "idle";
  std::optional<std::uint64_t> retry_in_ms;  // while waiting for the service

  bool operator==(const QueueStatus&) const = default;
};

// Pure: "waiting" (for the service), "paused", "cancelled", "running",
// "finished" (the job has nothing left) or "idle" (no job).
std::string_view queue_state_of(const DownloadManagerState& area,
                                std::chrono::steady_clock::time_point now);

nlohmann::ordered_json to_json(const QueueStatus& status);

// Pure: the status of an area the caller has locked or copied.
QueueStatus queue_status_of(
    const DownloadManagerState& area,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Locks the download area once and answers its status.
QueueStatus get_queue_status(AppState& state);

}  // namespace orv
