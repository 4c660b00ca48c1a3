#include "download/failure.h"

#include <chrono>
#include <utility>

#include "context/event_names.h"
#include "download/download_area.h"
#include "download/job_tally.h"
#include "download/progress.h"
#include "download/retry_holds.h"
#include "download/service_wait.h"
#include "download/state_journal.h"
#include "download/state_save_burst.h"

namespace orv {
namespace {

// The item goes back to the front at once, so a save keeps it, but held until
// its delay has passed: a processor that runs earlier (the one that started
// the failed attempt among them) must not try it again at once. The moment is
// taken before the timer starts, so the timer's processor never finds it held.
NextStep retry_later(const CoreContext& ctx, DownloadItem item, std::uint64_t generation) {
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
  if (!kept) return {};
  return NextStep{false, {delay}};
}

NextStep fail_for_good(const CoreContext& ctx, DownloadItem item, const std::string& message,
                       std::uint64_t generation) {
  item.status = item_status::kFailed;
  item.error = message;
  const JsonText payload = error_payload(item, message);
  bool kept = false;
  with_generation(*ctx.state, generation, [&](DownloadManagerState& area) {
    kept = leave_active(area, item) != 0;
    if (!kept) return;
    journal_failed(area, item);
    tally_failed(area, final_path_of(item));
    area.failed.push_back(std::move(item));
  });
  if (!kept) return {};
  ctx.shell->emit(event::kDownloadError, payload);
  return NextStep{request_state_save(ctx, generation), {}};
}

}  // namespace

NextStep handle_download_error(const CoreContext& ctx, DownloadItem item,
                               const std::string& message, std::uint64_t generation) {
  if (is_service_unreachable(message)) {
    return wait_for_service(ctx, std::move(item), message, generation);
  }
  item.retries += 1;
  if (item.retries < item.max_retries) return retry_later(ctx, std::move(item), generation);
  return fail_for_good(ctx, std::move(item), message, generation);
}

}  // namespace orv
