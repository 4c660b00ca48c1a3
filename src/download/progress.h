// What a transfer tells the page: the payloads of "download-progress",
// "download-complete", "download-error" and "download-moved-aside" (keys in
// ascending order), and the figures they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "json/json_text.h"
#include "model/app_state.h"
#include "model/download_item.h"

namespace orv {

// The job's figures of bytes, the same the queue status gives.
struct OverallProgress {
  std::uint64_t downloaded = 0;  // done bytes, part files included, capped at total
  double percentage = 0.0;       // of bytes (see job_tally.h)
  std::uint64_t total = 0;
};

// The whole job as one transfer sees it; the caller holds the area's lock.
OverallProgress overall_progress(const DownloadManagerState& area);

// Bytes per second of one attempt; 0 while no time has passed.
double transfer_speed(std::uint64_t session_bytes, std::uint64_t elapsed_ms);

JsonText progress_payload(const DownloadItem& item, const OverallProgress& overall, double speed);
JsonText complete_payload(const DownloadItem& item);
JsonText error_payload(const DownloadItem& item, const std::string& error);
// A file that stood where the item's folder must be, and its new name.
JsonText moved_aside_payload(const DownloadItem& item, const std::string& from,
                             const std::string& to);

// "download-host-busy": `host` keeps refusing transfers, so the rest of the
// job fetches at most `transfers` files from it at once.
JsonText host_busy_payload(const std::string& host, std::size_t transfers);

}  // namespace orv
