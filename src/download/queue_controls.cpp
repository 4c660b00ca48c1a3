/*
 * Carries out the user's commands on the queue. Each changes the area in one locked step, so no
 * other thread sees half a change, and leaves file work until the lock is released. Changes to the
 * queue are then saved with the generation read in that same step, while changed limits go to the
 * settings file. Commands that can let items start run the queue processor last.
 */
#include "download/queue_controls.h"

#include "download/download_area.h"
#include "download/job_tally.h"
#include "download/kept_settings.h"
#include "download/queue_processor.h"
#include "download/state_file.h"
#include "download/state_save_burst.h"

namespace orv {

std::uint64_t pause_all(AppState& state) {
  return state.download_area.with([](DownloadManagerState& area) {
    area.paused = true;
    area.queue.set_status([](std::string_view) { return true; }, item_status::kPaused);
    area.needs_snapshot = true;
    return area.generation;
  });
}

void pause_all(const CoreContext& ctx) {
  save_before_answer(ctx, pause_all(*ctx.state));
}

void resume_all(const CoreContext& ctx) {
  const std::uint64_t generation = ctx.state->download_area.with([](DownloadManagerState& area) {
    const bool was_paused = area.paused;
    area.paused = false;
    area.cancelled = false;
    area.queue.set_status([](std::string_view status) { return status == item_status::kPaused; },
                          item_status::kQueued);
    area.needs_snapshot = area.needs_snapshot || was_paused;
    // UINT64_MAX stands for "was not paused", which skips the save below; the processor is started
    // either way.
    return was_paused ? area.generation : UINT64_MAX;
  });
  if (generation != UINT64_MAX) save_before_answer(ctx, generation);
  spawn_queue_processor(ctx);
}

void cancel_all(const CoreContext& ctx) {
  struct Dropped {
    bool any = false;
    std::uint64_t generation = 0;
  };
  const Dropped dropped = ctx.state->download_area.with([](DownloadManagerState& area) {
    area.paused = false;
    area.cancelled = true;
    ItemQueue cancelled = std::move(area.queue);
    // A moved-from container has no promised content, so it is emptied explicitly.
    area.queue.clear();
    for (DownloadItem& item : area.in_transfer) cancelled.push_back(std::move(item));
    std::uint64_t bytes = 0;
    // An unknown size counts as 0, just as when the tally added it; all ones would wrap the sum.
    for (const DownloadItem& item : cancelled) bytes += item.size == UINT64_MAX ? 0 : item.size;
    // Without this the cancelled files would count as done: of 10 files with 4 cancelled, none
    // left and none failed, job_figures gives 10 - 4 = 6.
    tally_dropped(area, cancelled.size(), bytes);
    // Taken before the items are moved away on the next line.
    const Dropped out{!cancelled.empty(), area.generation};
    if (out.any) area.dropped.push_back(std::move(cancelled));
    area.active.clear();
    area.in_transfer.clear();
    area.needs_snapshot = true;
    return out;
  });
  // Saved, or a restart would bring the cancelled queue back and run it.
  if (dropped.any) save_before_answer(ctx, dropped.generation);
}

void reset_state(AppState& state, const CorePaths& paths) {
  // The id is copied before the state is cleared, as deleting the state file needs it.
  auto studio_id =
      state.download_area.with([](const DownloadManagerState& area) { return area.studio_id; });
  clear_in_memory_state(state);
  delete_state_file(paths, studio_id);
}

void set_concurrent_downloads(const CoreContext& ctx, std::uint64_t count) {
  ctx.state->download_area.with(
      [&](DownloadManagerState& area) { area.max_concurrent = clamp_concurrency(count); });
  keep_transfer_settings(*ctx.state, *ctx.paths, *ctx.log);
  // A raised limit may leave room for waiting items.
  spawn_queue_processor(ctx);
}

void set_bandwidth_limit(const CoreContext& ctx, std::uint64_t limit_mbps) {
  ctx.state->download_area.with(
      [&](DownloadManagerState& area) { area.bandwidth_limit = limit_mbps; });
  keep_transfer_settings(*ctx.state, *ctx.paths, *ctx.log);
}

std::uint64_t retry_failed(const CoreContext& ctx) {
  struct Moved {
    std::uint64_t count = 0;
    std::uint64_t generation = 0;
  };
  const Moved moved = ctx.state->download_area.with([](DownloadManagerState& area) {
    // Counted before the loop and the clear empty the list.
    const Moved out{area.failed.size(), area.generation};
    for (DownloadItem& item : area.failed) {
      item.status = item_status::kQueued;
      item.error.reset();
      item.retries = 0;
      area.queue.push_back(std::move(item));
    }
    // The files pass from failed to queued, so the done count holds: 10 files with 2 failed give 8
    // before and after.
    area.failed.clear();
    area.paused = false;
    area.needs_snapshot = true;
    return out;
  });
  // Saved, or a restart would find the items failed again.
  if (moved.count > 0) save_before_answer(ctx, moved.generation);
  spawn_queue_processor(ctx);
  return moved.count;
}

}  // namespace orv
