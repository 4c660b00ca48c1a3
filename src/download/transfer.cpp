#include "download/transfer.h"

#include <utility>

#include "download/failure.h"
#include "download/job_tally.h"
#include "download/transfer_steps.h"

namespace orv {

Halt Transfer::read_halt() const {
  return ctx_.state->download_area.with(
      [&](const DownloadManagerState& area) { return halt_of(area, generation_); });
}

NextStep Transfer::run() {
  Status done = prepare();
  if (done && halt_ == Halt::none) {
    Result<std::string> url = resolve_url();
    if (url && item_.confirm_present && confirm_what_stands(*url)) {
      trace("already there: " + final_path_);
      discard_part();
      next_.add(complete());
      return next_;
    }
    done = url ? fetch(*url) : Status(fail(url.error()));
  }
  if (done && halt_ == Halt::none) done = finish();

  if (halt_ != Halt::none) {
    trace(halt_ == Halt::paused ? "paused" : halt_ == Halt::cancelled ? "cancelled" : "moved on");
    stop(halt_);
    return next_;
  }
  trace(done ? "done: " + final_path_ : "failed: " + done.error());
  next_.add(done ? complete() : fail_attempt(done.error()));
  return next_;
}

void Transfer::trace(const std::string& what) const {
  if (ctx_.log->traces()) ctx_.log->debug("transfer " + item_.id + ": " + what);
}

void Transfer::stop(Halt halt) {
  release_part();
  if (halt == Halt::cancelled) {
    with_generation(*ctx_.state, generation_,
                    [&](DownloadManagerState& area) { leave_active(area, item_); });
  } else if (halt == Halt::paused) {
    item_.status = item_status::kPaused;
    with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
      // Gone from the active list: a cancel dropped the item before this
      // transfer saw it, and a later resume must not bring it back twice.
      if (leave_active(area, item_) == 0) return;
      // The figures count what the part file holds now, as a restart will.
      tally_partial(area, final_path_, item_.downloaded);
      area.queue.push_front(std::move(item_));
    });
  }
}

NextStep Transfer::fail_attempt(const std::string& message) {
  release_part();
  return handle_download_error(ctx_, std::move(item_), message, generation_);
}

NextStep download_file(const CoreContext& ctx, DownloadItem item, std::uint64_t generation) {
  return Transfer(ctx, std::move(item), generation).run();
}

}  // namespace orv
