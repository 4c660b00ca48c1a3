// The current job's figures: files and bytes done of all, the files found on
// disk at its start, and its percentage, all from one tally of the area.
// Each job starts a new tally, so nothing is counted twice across jobs; the
// tally is saved with the queue, so a restart goes on with the same figures.
#pragma once

#include <cstdint>
#include <string>

#include "model/app_state.h"

namespace orv {

struct JobFigures {
  std::uint64_t files = 0;
  std::uint64_t files_done = 0;  // downloaded by the job or already on disk
  std::uint64_t on_disk_files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t bytes_done = 0;  // with the bytes of unfinished part files
  std::uint64_t on_disk_bytes = 0;
  std::uint64_t files_left = 0;  // queued or in transfer
  std::uint64_t failed = 0;
  double percentage = 0.0;  // of bytes; of files when no size is known

  bool operator==(const JobFigures&) const = default;
};

// Starts the tally of a job whose queue and failed list the area already
// holds (items an earlier job left there belong to the new one), with
// `on_disk_files` of `on_disk_bytes` found in place.
void begin_job_tally(DownloadManagerState& area, std::uint64_t on_disk_files,
                     std::uint64_t on_disk_bytes);

// A file of the job was downloaded: its bytes are done. A file whose size
// nothing told before joins the job's bytes too.
void tally_completed(DownloadManagerState& area, const std::string& final_path, std::uint64_t size,
                     bool size_was_known);

// A file whose size only its answer told joins the job's bytes.
void tally_learned_size(DownloadManagerState& area, std::uint64_t size);

// `bytes` of the file at `final_path` are in its part file.
void tally_partial(DownloadManagerState& area, const std::string& final_path, std::uint64_t bytes);

// The part files a loaded queue's items had reached count again, so a
// restart does not take a paused file's bytes back.
void tally_loaded_parts(DownloadManagerState& area);

// A file failed for good: its part bytes no longer count as progress.
void tally_failed(DownloadManagerState& area, const std::string& final_path);

// A cancel takes `files` of `bytes` out of the job.
void tally_dropped(DownloadManagerState& area, std::uint64_t files, std::uint64_t bytes);

// Pure: the figures of an area the caller has locked or copied.
JobFigures job_figures(const DownloadManagerState& area);

}  // namespace orv
