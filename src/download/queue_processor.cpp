#include "download/queue_processor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "download/download_area.h"
#include "download/host_courtesy.h"
#include "download/retry_holds.h"
#include "download/service_wait.h"
#include "download/transfer.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// A host that asked for a pause, or runs all the transfers it is allowed,
// holds the queue behind its item as a retry does: the queue's order stays.
bool can_start(const DownloadManagerState& area, std::string_view storage_host,
               Clock::time_point now) {
  return !area.paused && !area.cancelled && area.active.size() < area.max_concurrent &&
         !area.queue.empty() && !service_wait_left_ms(area, now) &&
         !is_held(area, area.queue.front(), now) &&
         host_admits(area, item_host(area.queue.front(), storage_host), storage_host, now);
}

struct TakenItem {
  DownloadItem item;
  std::uint64_t generation = 0;
};

// Testing the limit, taking the item and recording its id happen in one
// locked section, so processors running side by side never exceed the limit.
std::optional<TakenItem> take_next(DownloadManagerState& area, std::string_view storage_host) {
  if (!can_start(area, storage_host, Clock::now())) {
    forget_courtesy_when_done(area);
    return std::nullopt;
  }
  TakenItem taken{area.queue.take_front(), area.generation};
  release_holds_of(area, taken.item);
  enter_active(area, taken.item);
  return taken;
}

// What a transfer's end asks of the queue: a freed slot starts the next item
// now, a held item's moment wakes the queue then.
void act_on(const CoreContext& ctx, const NextStep& next) {
  if (next.start_next) spawn_queue_processor(ctx);
  for (const std::chrono::milliseconds wait : next.wake_after) {
    ctx.runtime->spawn_after(wait, [ctx] { process_queue(ctx); });
  }
}

}  // namespace

void spawn_queue_processor(const CoreContext& ctx) {
  ctx.runtime->spawn([ctx] { process_queue(ctx); });
}

void process_queue(const CoreContext& ctx) {
  while (true) {
    const std::string_view storage_host = ctx.settings->storage_host;
    std::optional<TakenItem> taken = ctx.state->download_area.with(
        [&](DownloadManagerState& area) { return take_next(area, storage_host); });
    if (!taken) return;
    ctx.runtime->spawn_blocking([ctx, taken = std::move(*taken)]() mutable {
      act_on(ctx, download_file(ctx, std::move(taken.item), taken.generation));
    });
    std::this_thread::yield();
    if (!ctx.state->download_area.with([&](const DownloadManagerState& area) {
          return can_start(area, storage_host, Clock::now());
        })) {
      return;
    }
  }
}

}  // namespace orv
