/*
 * Turns a download item and the job's figures into the JSON texts sent to the page. The functions
 * change no state and take no lock, so a caller can copy what it needs under the area's lock and
 * build the text afterwards. The JSON type keeps insertion order, so the order of the assignments
 * is the order of the keys in the text.
 */
#include "download/progress.h"

#include <algorithm>

#include "download/job_tally.h"

namespace orv {

using nlohmann::ordered_json;

OverallProgress overall_progress(const DownloadManagerState& area) {
  const JobFigures job = job_figures(area);
  // Filled by position: the order must match the fields of OverallProgress, as swapped byte counts
  // would still compile.
  return {job.bytes_done, job.percentage, job.bytes};
}

double transfer_speed(std::uint64_t session_bytes, std::uint64_t elapsed_ms) {
  if (elapsed_ms == 0) return 0.0;
  // For example, 3,000,000 bytes in 1,500 ms are divided by 1.5 and give 2,000,000.
  return static_cast<double>(session_bytes) / (static_cast<double>(elapsed_ms) / 1000.0);
}

JsonText progress_payload(const DownloadItem& item, const OverallProgress& overall, double speed) {
  ordered_json download;
  download["downloaded"] = item.downloaded;
  download["filename"] = item.filename;
  download["id"] = item.id;
  download["size"] = item.size;
  ordered_json whole;
  whole["downloaded"] = overall.downloaded;
  whole["percentage"] = overall.percentage;
  whole["total"] = overall.total;
  ordered_json payload;
  payload["download"] = std::move(download);
  payload["overall"] = std::move(whole);
  payload["speed"] = speed;
  return JsonText::of(payload);
}

JsonText complete_payload(const DownloadItem& item) {
  ordered_json payload;
  payload["filename"] = item.filename;
  payload["id"] = item.id;
  return JsonText::of(payload);
}

namespace {

// The short form of an item, shared by the error and moved-aside payloads.
ordered_json item_of(const DownloadItem& item) {
  ordered_json download;
  download["filename"] = item.filename;
  download["id"] = item.id;
  return download;
}

}  // namespace

JsonText error_payload(const DownloadItem& item, const std::string& error) {
  ordered_json payload;
  payload["download"] = item_of(item);
  payload["error"] = error;
  return JsonText::of(payload);
}

JsonText moved_aside_payload(const DownloadItem& item, const std::string& from,
                             const std::string& to) {
  ordered_json payload;
  payload["download"] = item_of(item);
  payload["from"] = from;
  payload["to"] = to;
  return JsonText::of(payload);
}

JsonText host_busy_payload(const std::string& host, std::size_t transfers) {
  ordered_json payload;
  payload["host"] = host;
  payload["transfers"] = transfers;
  return JsonText::of(payload);
}

}  // namespace orv
