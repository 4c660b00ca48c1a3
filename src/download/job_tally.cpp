#include "download/job_tally.h"

#include <algorithm>

#include "download/download_area.h"

namespace orv {
namespace {

std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

std::uint64_t bytes_of(const DownloadItem& item) {
  // An unknown size is 0 in the catalog and "all ones" in older files.
  return item.size == UINT64_MAX ? 0 : item.size;
}

std::uint64_t partial_bytes(const JobTally& job) {
  std::uint64_t sum = 0;
  for (const auto& [path, bytes] : job.partial) sum += bytes;
  return sum;
}

void forget_partial(JobTally& job, const std::string& final_path) {
  std::erase_if(job.partial, [&](const auto& entry) { return entry.first == final_path; });
}

}  // namespace

void begin_job_tally(DownloadManagerState& area, std::uint64_t on_disk_files,
                     std::uint64_t on_disk_bytes) {
  JobTally job;
  job.files = on_disk_files + area.queue.size() + area.active.size() + area.failed.size();
  job.on_disk_files = on_disk_files;
  job.on_disk_bytes = on_disk_bytes;
  job.bytes = on_disk_bytes;
  for (const DownloadItem& item : area.queue) job.bytes += bytes_of(item);
  for (const DownloadItem& item : area.in_transfer) job.bytes += bytes_of(item);
  for (const DownloadItem& item : area.failed) job.bytes += bytes_of(item);
  // Part files of items carried over keep counting.
  for (auto& entry : area.job.partial) job.partial.push_back(std::move(entry));
  area.job = std::move(job);
}

void tally_completed(DownloadManagerState& area, const std::string& final_path, std::uint64_t size,
                     bool size_was_known) {
  forget_partial(area.job, final_path);
  area.job.done_bytes += size;
  if (!size_was_known) area.job.bytes += size;
}

void tally_learned_size(DownloadManagerState& area, std::uint64_t size) {
  area.job.bytes += size;
}

void tally_partial(DownloadManagerState& area, const std::string& final_path, std::uint64_t bytes) {
  for (auto& [path, held] : area.job.partial) {
    if (path == final_path) {
      held = bytes;
      return;
    }
  }
  area.job.partial.emplace_back(final_path, bytes);
}

void tally_loaded_parts(DownloadManagerState& area) {
  for (const DownloadItem& item : area.queue) {
    if (item.downloaded != 0) tally_partial(area, final_path_of(item), item.downloaded);
  }
}

void tally_failed(DownloadManagerState& area, const std::string& final_path) {
  forget_partial(area.job, final_path);
}

void tally_dropped(DownloadManagerState& area, std::uint64_t files, std::uint64_t bytes) {
  area.job.dropped_files += files;
  area.job.dropped_bytes += bytes;
  area.job.partial.clear();
}

JobFigures job_figures(const DownloadManagerState& area) {
  const JobTally& job = area.job;
  JobFigures f;
  f.files_left = area.queue.size() + area.active.size();
  f.failed = area.failed.size();
  // Files no longer queued, in transfer, failed or dropped are done: a
  // completion read back from the journal needs no count of its own.
  f.files = job.files;
  f.files_done = minus(job.files, f.files_left + f.failed + job.dropped_files);
  f.on_disk_files = std::min(job.on_disk_files, f.files_done);
  f.bytes = job.bytes;
  f.on_disk_bytes = job.on_disk_bytes;
  f.bytes_done = job.on_disk_bytes + job.done_bytes + partial_bytes(job);
  if (f.bytes != 0) f.bytes_done = std::min(f.bytes_done, f.bytes);
  // Every file in place: all its bytes are, whatever a size the catalog
  // changed or a stop between a rename and its record left uncounted.
  if (f.files != 0 && f.files_done == f.files) f.bytes_done = f.bytes;
  if (f.bytes != 0) {
    f.percentage = static_cast<double>(f.bytes_done) / static_cast<double>(f.bytes) * 100.0;
  } else if (f.files != 0) {
    f.percentage = static_cast<double>(f.files_done) / static_cast<double>(f.files) * 100.0;
  }
  return f;
}

}  // namespace orv
