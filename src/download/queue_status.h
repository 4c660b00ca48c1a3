// The queue status the page reads: counts, bytes and settings of the download
// area, from one consistent snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

  bool operator==(const QueueStatus&) const = default;
};

nlohmann::ordered_json to_json(const QueueStatus& status);

// Pure: the status of an area the caller has locked or copied.
QueueStatus queue_status_of(const DownloadManagerState& area);

// Locks the download area once and answers its status.
QueueStatus get_queue_status(AppState& state);

}  // namespace orv
