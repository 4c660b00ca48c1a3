/*
 * Follows a download job by a repeating timer and writes its receipt once nothing is queued or
 * active. watch_job_end() records the job's generation, download folder and queued paths;
 * check_job() then looks at the download area and schedules itself again while work remains. When
 * the job is over, the results are copied out of the area, written as a receipt and announced to
 * the shell. A process-wide counter ends older watches when a newer one starts.
 */
#include "backup/job_receipt.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "backup/receipt.h"
#include "backup/receipt_event.h"
#include "catalog/backup_folders.h"
#include "download/download_area.h"
#include "model/path_set.h"
#include "orv/build_settings.h"

namespace orv {
namespace {

constexpr std::chrono::milliseconds kWatchSpacing{250};

// The newest job watched: an older watch gives way to it.
std::atomic<std::uint64_t> newest_watch{0};

struct Watch {
  std::uint64_t generation = 0;
  std::uint64_t number = 0;
  std::uint64_t started_ms = 0;
  std::string root;  // the download folder the job was started with, expanded
  PathSet queued;    // the final paths of the job's own items
};

// Copied in the same look that finds the job over, so the files are written after the area's
// with() call has returned.
struct JobEnd {
  PathSet completed;
  std::vector<DownloadItem> failed;
  std::optional<std::uint64_t> studio_id;
};

// "over" leads to a receipt; "gone" ends the watch without one.
enum class Look { running, over, gone };

// A paused job is watched on: it is over when its queue is, after a resume.
Look look(const DownloadManagerState& area, const Watch& watch) {
  if (area.generation != watch.generation) return Look::gone;
  if (newest_watch.load() != watch.number) return Look::gone;
  return area.queue.empty() && area.active.empty() ? Look::over : Look::running;
}

// Size and time come from the file on disk. If stat fails, the entry is still listed, with size 0
// and no time.
ReceiptEntry completed_entry(const std::string& root, const std::string& path, bool this_job) {
  ReceiptEntry entry;
  entry.path = relative_to(root, path);
  entry.state = this_job ? "in_backup" : "skipped";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.completed_s = static_cast<std::int64_t>(info.st_mtime);
  }
  return entry;
}

void write_job_receipt(const CoreContext& ctx, const Watch& watch, const JobEnd& end) {
  std::string studio_folder;
  // Only the first completed path is needed to find the studio folder; the first failed item
  // stands in when that gives none.
  for (const std::string& path : end.completed) {
    studio_folder = studio_folder_of(watch.root, path);
    break;
  }
  if (studio_folder.empty() && !end.failed.empty()) {
    studio_folder = studio_folder_of(watch.root, final_path_of(end.failed.front()));
  }
  if (studio_folder.empty()) return;  // nothing of a studio to sum up
  ReceiptWriter receipt(studio_folder, ctx.clock->wall_ms(), "job");
  // The slash keeps siblings out: for "/b/Ann", a file under "/b/Anna" does not match.
  const std::string inside = studio_folder + "/";
  for (auto it = end.completed.begin(); it != end.completed.end(); ++it) {
    if (!it->starts_with(inside)) continue;
    // A completed path that was not in the queue when the watch began is reported as skipped.
    receipt.add(completed_entry(watch.root, *it, watch.queued.contains(*it)));
  }
  for (const DownloadItem& item : end.failed) {
    ReceiptEntry entry;
    entry.path = relative_to(watch.root, final_path_of(item));
    entry.size = item.size;
    entry.state = "failed";
    entry.reason = item.error.value_or("");
    receipt.add(entry);
  }
  ReceiptSummary summary;
  summary.studio_id = end.studio_id.value_or(0);
  summary.download_folder = watch.root;
  summary.started_ms = watch.started_ms;
  summary.ended_ms = ctx.clock->wall_ms();
  summary.version = build::kVersion;
  Result<std::string> written = receipt.finish(std::move(summary));
  if (!written) {
    ctx.log->warning("the job's receipt could not be written: " + written.error());
    return;
  }
  emit_receipt(*ctx.shell, "job", *written);
}

void check_job(const CoreContext& ctx, std::shared_ptr<const Watch> watch) {
  std::optional<JobEnd> end;
  const Look now = ctx.state->download_area.with([&](const DownloadManagerState& area) {
    const Look seen = look(area, *watch);
    if (seen == Look::over) {
      end = JobEnd{area.completed_paths, area.failed, area.studio_id};
    }
    return seen;
  });
  if (now == Look::gone) return;
  if (now == Look::over) return write_job_receipt(ctx, *watch, *end);
  // Captured by value because this call returns before the next look; the shared pointer keeps the
  // watch alive in between.
  ctx.runtime->spawn_after(kWatchSpacing, [ctx, watch] { check_job(ctx, watch); });
}

}  // namespace

void watch_job_end(const CoreContext& ctx, std::uint64_t generation, const std::string& batch_id) {
  auto watch = std::make_shared<Watch>();
  watch->generation = generation;
  // Taking a new number makes every older watch find itself gone at its next look.
  watch->number = ++newest_watch;
  watch->started_ms = ctx.clock->wall_ms();
  // The paths must be read while the items are still queued: one that had already left the queue
  // would later be listed as skipped.
  ctx.state->download_area.with([&](const DownloadManagerState& area) {
    watch->root = area.download_path.value_or("");
    for (const DownloadItem& item : area.queue) {
      if (item.batch_id == batch_id) watch->queued.insert(final_path_of(item));
    }
  });
  ctx.runtime->spawn_after(
      kWatchSpacing, [ctx, watch = std::shared_ptr<const Watch>(watch)] { check_job(ctx, watch); });
}

JobQueued receipt_at_job_end(const CoreContext& ctx) {
  return [ctx](std::uint64_t generation, const std::string& batch_id) {
    watch_job_end(ctx, generation, batch_id);
  };
}

}  // namespace orv
