/*
 * Turns a refused answer into a wait for its host. The wait is read from the head, recorded in the
 * download area under its lock, and returned as a wake-up for the queue. The event goes out after
 * the lock is released.
 */
#include "download/busy_host.h"

#include <chrono>
#include <optional>
#include <string>

#include "context/event_names.h"
#include "download/download_area.h"
#include "download/host_courtesy.h"
#include "download/progress.h"
#include "download/retry_after.h"

namespace orv {
namespace {

bool is_refusal(int status) {
  return status == 429 || status == 503;
}

std::optional<std::chrono::milliseconds> asked_wait(const CoreContext& ctx,
                                                    const HttpResponse& head) {
  std::optional<std::string> value = head.header("Retry-After");
  if (!value) return std::nullopt;
  // A negative setting becomes 0 here; cast directly, -1 would turn into an enormous cap.
  const auto cap = static_cast<std::uint64_t>(std::max(ctx.settings->max_retry_after_ms, 0L));
  std::optional<std::uint64_t> ms = retry_after_ms(*value, ctx.clock->wall_ms(), cap);
  if (!ms) return std::nullopt;
  return std::chrono::milliseconds(*ms);
}

}  // namespace

NextStep heed_refusal(const CoreContext& ctx, const DownloadItem& item, const HttpResponse& head,
                      std::uint64_t generation) {
  if (!is_refusal(head.status)) return {};
  const std::optional<std::chrono::milliseconds> wait = asked_wait(ctx, head);
  std::optional<std::chrono::steady_clock::time_point> not_before;
  // Kept on the steady clock, so a change of the system time neither shortens nor stretches the
  // wait.
  if (wait) not_before = std::chrono::steady_clock::now() + *wait;
  const std::string host = item_host(item, ctx.settings->storage_host);
  std::optional<std::size_t> lowered;
  const bool current = with_generation(*ctx.state, generation, [&](DownloadManagerState& area) {
    lowered = note_refusal(area, host, ctx.settings->storage_host, not_before);
  });
  // The area was cleared or switched meanwhile: nothing was recorded, so no event or wake-up
  // follows either.
  if (!current) return {};
  if (lowered) ctx.shell->emit(event::kDownloadHostBusy, host_busy_payload(host, *lowered));
  // Whatever starts before the moment leaves the host alone; the queue
  // starts again once it has passed.
  NextStep next;
  if (wait) next.wake_after.push_back(*wait);
  return next;
}

}  // namespace orv
