#include "download/failure.h"

#include <chrono>
#include <utility>

#include "download/area_generation.h"
#include "download/progress.h"
#include "download/queue_processor.h"
#include "download/state_journal.h"
#include "download/state_save_burst.h"

namespace orv {
namespace {

// The item goes back to the front at once, so a save keeps it, but held until
// its delay has passed: a processor that runs earlier (the one that started
// the failed attempt among them) must not try it again at once. The moment is
// taken before the timer starts, so the timer's processor never finds it held.
void retry_later(const CoreContext& ctx, DownloadItem item, std::uint64_t generation) {
  item.status = item_status::kRetrying;
  const auto delay = std::chrono::milliseconds(static_cast<long long>(item.retries) *
                                               ctx.settings->retry_delay_ms);
  const auto not_before = std::chrono::steady_clock::now() + delay;
  bool kept = false;
  with_generation(*ctx.state, generation, [&](DownloadManagerState& area) {
    // A cancel dropped the item while its attempt ran: it stays dropped.
    kept = leave_active(area, item) != 0;
    if (!kept) return;
    hold_for_retry(area, item, not_before);
    area.queue.push_front(std::move(item));
  });
  if (!kept) return;
  ctx.runtime->spawn_after(delay, [ctx] { process_queue(ctx); });
}

void fail_for_good(const CoreContext& ctx, DownloadItem item, const std::string& message,
                   std::uint64_t generation) {
  item.status = item_status::kFailed;
  item.error = message;
  const JsonText payload = error_payload(item, message);
  bool kept = false;
  with_generation(*ctx.state, generation, [&](DownloadManagerState& area) {
    kept = leave_active(area, item) != 0;
    if (!kept) return;
    journal_failed(area, item);
    area.failed.push_back(std::move(item));
  });
  if (!kept) return;
  ctx.shell->emit("download-error", payload);
  if (request_state_save(ctx, generation)) spawn_queue_processor(ctx);
}

}  // namespace

void handle_download_error(const CoreContext& ctx, DownloadItem item, const std::string& message,
                           std::uint64_t generation) {
  item.retries += 1;
  if (item.retries < item.max_retries) {
    retry_later(ctx, std::move(item), generation);
  } else {
    fail_for_good(ctx, std::move(item), message, generation);
  }
}

std::uint64_t retry_failed(const CoreContext& ctx) {
  struct Moved {
    std::uint64_t count = 0;
    std::uint64_t generation = 0;
  };
  const Moved moved = ctx.state->download_area.with([](DownloadManagerState& area) {
    const Moved out{area.failed.size(), area.generation};
    for (DownloadItem& item : area.failed) {
      item.status = item_status::kQueued;
      item.error.reset();
      item.retries = 0;
      area.queue.push_back(std::move(item));
    }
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
