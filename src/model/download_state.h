// The persisted form of the download area: the content of a state file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/download_item.h"
#include "model/item_queue.h"

namespace orv {

struct DownloadState {
  ItemQueue queue;  // read and kept packed: a large file's items are many
  std::vector<std::string> active;
  std::vector<DownloadItem> completed;  // kept for compatibility; always written empty
  std::vector<DownloadItem> failed;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t completed_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t timestamp = 0;  // ms since the Unix epoch at writing
  std::vector<std::string> completed_paths;
  // The catalog entry that put each of completed_paths there, in the same
  // order; "" where that is not known (files of an earlier version).
  std::vector<std::string> completed_by;
  // The validator the service sent with each of completed_paths when it was
  // downloaded (its strong ETag, else its Last-Modified), in the same order;
  // "" where it sent none or that is not known.
  std::vector<std::string> completed_validators;
  std::optional<std::uint64_t> studio_id;
  std::optional<std::string> download_path;
  // Pause outlives a restart: a paused queue loads paused.
  bool paused = false;
  // The current job's tally (see download/job_tally.h). Files absent from an
  // older file's keys are derived from its lists on loading.
  std::uint64_t job_files = 0;
  std::uint64_t job_bytes = 0;
  std::uint64_t job_on_disk_files = 0;
  std::uint64_t job_on_disk_bytes = 0;
  std::uint64_t job_done_bytes = 0;
  std::uint64_t job_dropped_files = 0;
  std::uint64_t job_dropped_bytes = 0;

  bool operator==(const DownloadState&) const = default;
};

template <class R>
class JsonFields;

void describe_json(JsonFields<DownloadState>& f);
nlohmann::ordered_json to_json(const DownloadState& state);

}  // namespace orv
