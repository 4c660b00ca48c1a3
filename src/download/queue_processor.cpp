#include "download/queue_processor.h"

#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "download/area_generation.h"
#include "download/transfer.h"

namespace orv {
namespace {

bool can_start(const DownloadManagerState& area) {
  return !area.paused && !area.cancelled && area.active.size() < area.max_concurrent &&
         !area.queue.empty();
}

struct TakenItem {
  DownloadItem item;
  std::uint64_t generation = 0;
};

// Testing the limit, taking the item and recording its id happen in one
// locked section, so processors running side by side never exceed the limit.
std::optional<TakenItem> take_next(DownloadManagerState& area) {
  if (!can_start(area)) return std::nullopt;
  TakenItem taken{std::move(area.queue.front()), area.generation};
  area.queue.pop_front();
  enter_active(area, taken.item);
  return taken;
}

}  // namespace

void spawn_queue_processor(const CoreContext& ctx) {
  ctx.runtime->spawn([ctx] { process_queue(ctx); });
}

void process_queue(const CoreContext& ctx) {
  while (true) {
    std::optional<TakenItem> taken = ctx.state->downloads.with(take_next);
    if (!taken) return;
    ctx.runtime->spawn_blocking([ctx, taken = std::move(*taken)]() mutable {
      download_file(ctx, std::move(taken.item), taken.generation);
    });
    std::this_thread::yield();
    if (!ctx.state->downloads.with(
            [](const DownloadManagerState& area) { return can_start(area); })) {
      return;
    }
  }
}

}  // namespace orv
