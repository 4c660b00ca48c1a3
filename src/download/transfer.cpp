#include "download/transfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "auth/auth_view.h"
#include "download/area_files.h"
#include "download/download_area.h"
#include "download/busy_host.h"
#include "download/failure.h"
#include "download/folder_rescue.h"
#include "download/item_folder.h"
#include "download/job_tally.h"
#include "download/part_marks.h"
#include "download/progress.h"
#include "download/service_wait.h"
#include "download/state_file.h"
#include "download/state_journal.h"
#include "download/state_save_burst.h"
#include "download/throttle.h"
#include "download/transfer_file.h"
#include "download/transfer_resume.h"
#include "net/http_body_excerpt.h"
#include "net/http_client.h"
#include "service/url_request.h"

namespace orv {
namespace {

// Blocks of about this size keep the per-block lock and event work small
// against the bytes moved; a slow body is still handed over every 100 ms.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::chrono::milliseconds kMaxBlockDelay{100};

constexpr std::uint64_t kProgressSpacingMs = 200;

// A bandwidth pause is slept in pieces at most this long, looking at the
// area between them.
constexpr std::uint64_t kThrottleCheckMs = std::min<std::uint64_t>(250, kMaxThrottlePauseMs);

// How often a transfer waiting for a part file another one writes looks
// again (and at pause and cancel).
constexpr std::chrono::milliseconds kPartBusyCheck{100};

// Why a transfer stops without failing.
enum class Halt { none, moved_on, cancelled, paused };

Halt halt_of(const DownloadManagerState& area, std::uint64_t generation) {
  if (area.generation != generation) return Halt::moved_on;
  if (area.cancelled) return Halt::cancelled;
  if (area.paused) return Halt::paused;
  return Halt::none;
}

class Transfer {
 public:
  Transfer(const CoreContext& ctx, DownloadItem item, std::uint64_t generation)
      : ctx_(ctx),
        item_(std::move(item)),
        generation_(generation),
        final_path_(final_path_of(item_)),
        part_path_(final_path_ + ".part") {}

  NextStep run();

 private:
  Halt read_halt() const;
  template <class F>
  Status change_files(F&& change);
  Status prepare();
  Status claim_part();
  Result<bool> adopt_part();
  void keep_part_mark();
  void release_part();
  Result<std::string> resolve_url() const;
  StreamEnd get(const std::string& url);
  Status fetch(const std::string& url);
  void start_over();
  bool on_head(const HttpResponse& head);
  bool accept_range(const HttpResponse& head);
  Status begin_writing();
  bool on_block(std::string_view block);
  void report_progress();
  bool throttle();
  Status finish();
  void keep_what_stands_at_the_final_path();
  NextStep complete();
  void stop(Halt halt);
  NextStep report(const std::string& message);

  CoreContext ctx_;
  NextStep next_;  // what the attempt's steps ask of the queue so far
  DownloadItem item_;
  const std::uint64_t generation_;
  const std::string final_path_;
  const std::string part_path_;
  std::uint64_t offset_ = 0;
  std::optional<std::string> kept_validator_;   // of the answer that started the part file
  std::optional<std::string> fresh_validator_;  // of the answer being written
  bool range_mismatch_ = false;                 // the 206 does not continue the part file
  std::string range_error_;     // a 206 to a request from byte 0 that does not start there
  std::uint64_t pause_ms_ = 0;  // the bandwidth pause after the last block
  // Moments on the context's monotonic clock.
  std::uint64_t start_ms_ = 0;
  std::optional<std::uint64_t> last_emission_;
  std::uint64_t session_bytes_ = 0;
  std::optional<PartFile> file_;
  std::string open_error_;   // the part file could not be started for the answer
  std::string write_error_;  // a block could not be written
  Halt halt_ = Halt::none;
};

Halt Transfer::read_halt() const {
  return ctx_.state->download_area.with(
      [&](const DownloadManagerState& area) { return halt_of(area, generation_); });
}

NextStep Transfer::run() {
  Status done = prepare();
  if (done && halt_ == Halt::none) {
    Result<std::string> url = resolve_url();
    done = url ? fetch(*url) : Status(fail(url.error()));
  }
  if (done && halt_ == Halt::none) done = finish();

  if (halt_ != Halt::none) {
    stop(halt_);
    return next_;
  }
  next_.add(done ? complete() : report(done.error()));
  return next_;
}

// Folder and file changes happen only while the area is current, and never
// while clear_files is deleting: a cleared area's transfer touches nothing.
template <class F>
Status Transfer::change_files(F&& change) {
  std::shared_lock hold(area_files_lock());
  if (read_halt() == Halt::moved_on) {
    halt_ = Halt::moved_on;
    return ok_status();
  }
  return change();
}

Status Transfer::prepare() {
  Status made = change_files([this]() -> Status {
    if (Status folder = prepare_item_folder(ctx_, item_); !folder) {
      return fail("Failed to create directory: " + folder.error());
    }
    clear_the_way(ctx_, item_, part_path_, final_path_);
    return ok_status();
  });
  if (!made || halt_ != Halt::none) return made;
  return claim_part();
}

// Takes the part file for this transfer alone, waiting while another
// transfer (of this process or another one sharing the folder) writes it,
// and decides how much of it is kept.
Status Transfer::claim_part() {
  while (true) {
    std::optional<PartFile> claimed;
    Status changed = change_files([&]() -> Status {
      Result<std::optional<PartFile>> tried = PartFile::try_claim(part_path_);
      if (!tried) return fail(tried.error());
      claimed = std::move(*tried);
      return ok_status();
    });
    if (!changed) return fail("Failed to open file: " + changed.error());
    if (halt_ != Halt::none) return ok_status();
    if (claimed) {
      file_.emplace(std::move(*claimed));
      Result<bool> adopted = adopt_part();
      if (!adopted) return fail(adopted.error());
      if (*adopted || halt_ != Halt::none) return ok_status();
      continue;  // a stranger was moved aside: the path is free now
    }
    if ((halt_ = read_halt()) != Halt::none) return ok_status();
    std::this_thread::sleep_for(kPartBusyCheck);
  }
}

// Keeps the file's bytes only when this core started it and knows the
// validator of the answer that did: the rest is then asked for with
// "If-Range", so it comes only from the same server file. A part file of this
// core without a validator starts over. A file this core did not start (one
// that ends in ".part" by name, another program's) is never written to: it
// is moved aside. False when it was moved aside and the path must be claimed
// again.
Result<bool> Transfer::adopt_part() {
  // The count an earlier attempt (or the state file) left says nothing of
  // this attempt, which starts from nothing unless it continues the part.
  offset_ = item_.downloaded = 0;
  const std::uint64_t existing = file_->size();
  if (existing == 0) return true;
  std::optional<PartMark> mark = read_part_mark(part_path_, file_->identity());
  std::optional<std::string> validator = mark ? mark->validator : file_->legacy_validator();
  if (!mark && !validator) {
    std::string moved;
    Status done = change_files([&]() -> Status {
      Result<std::string> to = file_->move_aside_file();
      if (!to) return fail(to.error());
      moved = std::move(*to);
      return ok_status();
    });
    file_.reset();
    if (halt_ != Halt::none) return true;
    if (!done) {
      return fail(
          "Failed to open file: \"" + part_path_ +
          "\" is not a partial download of this app and cannot be moved aside: " + done.error());
    }
    ctx_.shell->emit("download-moved-aside", moved_aside_payload(item_, part_path_, moved));
    return false;
  }
  // size - 1 wraps for an unknown size, so any part file is kept then.
  if (validator && usable_validator(*validator) && existing <= item_.size - 1) {
    offset_ = item_.downloaded = existing;
    kept_validator_ = std::move(validator);
  }
  return true;
}

Result<std::string> Transfer::resolve_url() const {
  if (item_.key) {
    std::optional<std::string> session = get_session_id(*ctx_.state);
    auto studio = ctx_.state->download_area.with(
        [](const DownloadManagerState& area) { return area.studio_id; });
    if (!session) return fail("Not authenticated for URL fetch");
    Result<std::string> url = request_download_url(*ctx_.settings, *session, studio, *item_.key);
    if (!url) return fail("URL fetch failed: " + url.error());
    return url;
  }
  if (item_.url) return *item_.url;
  return fail("No URL or key available");
}

StreamEnd Transfer::get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  if (offset_ != 0) {
    request.headers.emplace_back("Range", "bytes=" + std::to_string(offset_) + "-");
    // The server sends the rest only if the file is still the one the part
    // file was started with, else the whole file with 200.
    if (kept_validator_) request.headers.emplace_back("If-Range", *kept_validator_);
  }
  StreamHandler handler;
  handler.on_head = [this](const HttpResponse& head) { return on_head(head); };
  handler.on_block = [this](std::string_view block) { return on_block(block); };
  handler.block_bytes = ctx_.state->download_area.with([](const DownloadManagerState& area) {
    return throttle_block_bytes(area.bandwidth_limit, area.max_concurrent, kBlockBytes);
  });
  handler.max_block_delay = kMaxBlockDelay;
  return http_client(*ctx_.settings).stream(request, handler);
}

Status Transfer::fetch(const std::string& url) {
  StreamEnd end = get(url);
  if ((end.head && end.head->status == 416 && offset_ != 0) || range_mismatch_) {
    // The answer holds other bytes than the rest of the part file: the part
    // file is of no use, and the whole file is fetched in this attempt (it is
    // emptied when that answer's head arrives).
    start_over();
    end = get(url);
  }
  if (!end.head) return fail("Request failed: " + end.error);
  if (!end.head->success()) {
    next_.add(heed_refusal(ctx_, item_, *end.head, generation_));
    return fail("HTTP error: " + end.head->status_text());
  }
  if (!range_error_.empty()) return fail(range_error_);
  if (!open_error_.empty()) return fail(open_error_);
  if (halt_ != Halt::none) return ok_status();
  if (!write_error_.empty()) return fail(write_error_);
  if (end.how == StreamEnd::How::failed) {
    // The failed read counts as a chunk: pause and cancel win over the error.
    if ((halt_ = read_halt()) != Halt::none) return ok_status();
    return fail("Stream error: " + end.error);
  }
  return ok_status();
}

void Transfer::start_over() {
  offset_ = item_.downloaded = 0;
  kept_validator_.reset();
  range_mismatch_ = false;
}

// Decides on the answer before its body: only a 2xx body is written.
bool Transfer::on_head(const HttpResponse& head) {
  ctx_.state->download_area.with(service_answered);
  if (!head.success() || !accept_range(head)) return false;
  fresh_validator_ = validator_of(head);
  if (item_.size == 0 && head.content_length) {
    item_.size = offset_ + *head.content_length;
    const bool current = with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
      area.total_bytes += item_.size;
      tally_learned_size(area, item_.size);
    });
    if (!current) {
      halt_ = Halt::moved_on;
      return false;
    }
  }
  if (Status started = change_files([this] { return begin_writing(); }); !started) {
    open_error_ = "Failed to open file: " + started.error();
    return false;
  }
  if (halt_ != Halt::none) return false;
  start_ms_ = ctx_.clock->monotonic_ms();
  return true;
}

// Only a 206 whose range continues the part file is appended; any other 2xx
// answer to a ranged request (a 200 when the range was ignored or the file
// changed) holds the file from its start.
bool Transfer::accept_range(const HttpResponse& head) {
  if (head.status != 206) {
    offset_ = item_.downloaded = 0;
    return true;
  }
  if (range_continues(head, offset_, item_.size, kept_validator_)) return true;
  if (offset_ != 0) {
    range_mismatch_ = true;
  } else {
    range_error_ =
        "Unexpected Content-Range: " + body_excerpt(head.header("Content-Range").value_or("none"));
  }
  return false;
}

// A file started (or started again) here is continued later only while the
// server's file keeps this answer's validator; the mark says so before the
// first byte is written.
Status Transfer::begin_writing() {
  if (offset_ != 0) return ok_status();
  if (Status emptied = file_->start_over(); !emptied) return emptied;
  keep_part_mark();
  return ok_status();
}

// Without a mark (the state folder cannot be written) the file is only a
// stranger to the next attempt: moved aside, never continued wrongly.
void Transfer::keep_part_mark() {
  const FileIdentity& file = file_->identity();
  const PartMark mark{std::filesystem::path(part_path_).filename(), file.device, file.inode,
                      file.born_ns, fresh_validator_};
  if (!write_part_mark(part_path_, mark)) {
    ctx_.log->warning("the part file \"" + part_path_ + "\" could not be marked as resumable");
  }
}

bool Transfer::on_block(std::string_view block) {
  if ((halt_ = read_halt()) != Halt::none) return false;
  if (Status written = file_->write_all(block); !written) {
    write_error_ = "Write error: " + written.error();
    return false;
  }
  item_.downloaded += block.size();
  session_bytes_ += block.size();
  // The block is paid for on the clock all transfers share, under the limit
  // as it is now: a change reaches running transfers at their next block.
  const std::uint64_t now = ctx_.clock->monotonic_ms();
  if (!with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
        area.bytes_downloaded += block.size();
        const PaceStep step =
            pace_block(area.paced_until_ms, now, block.size(), area.bandwidth_limit);
        area.paced_until_ms = step.paced_until_ms;
        pause_ms_ = step.wait_ms;
      })) {
    halt_ = Halt::moved_on;
    return false;
  }
  report_progress();
  // A body longer than the expected size is wrong whatever follows: stop
  // here rather than fill the disk, and let the size check report it.
  if (item_.size != 0 && item_.downloaded > item_.size) return false;
  return throttle();
}

void Transfer::report_progress() {
  const std::uint64_t now = ctx_.clock->monotonic_ms();
  if (last_emission_ && now - *last_emission_ <= kProgressSpacingMs) return;
  last_emission_ = now;
  std::optional<OverallProgress> overall;
  with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
    tally_partial(area, final_path_, item_.downloaded);
    overall = overall_progress(area);
  });
  if (!overall) return;
  const double speed = transfer_speed(session_bytes_, now - start_ms_);
  ctx_.shell->emit("download-progress", progress_payload(item_, *overall, speed));
}

// The bandwidth pause, in pieces, so that pause, cancel and a lifted limit
// are seen soon. False when pause or cancel ends the transfer.
bool Transfer::throttle() {
  std::uint64_t left = pause_ms_;
  while (left > 0) {
    const std::uint64_t piece = std::min(left, kThrottleCheckMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(piece));
    left -= piece;
    if (left == 0) break;
    bool lifted = false;
    halt_ = ctx_.state->download_area.with([&](const DownloadManagerState& area) {
      lifted = area.bandwidth_limit == 0;
      return halt_of(area, generation_);
    });
    if (halt_ != Halt::none) return false;
    if (lifted) break;
  }
  return true;
}

Status Transfer::finish() {
  Status flushed = file_->sync();
  if (!flushed) return fail("Flush error: " + flushed.error());
  if (item_.size != 0) {
    const std::uint64_t actual = file_->size();
    if (actual != item_.size) {
      return fail("Incomplete: got " + std::to_string(actual) + " of " +
                  std::to_string(item_.size) + " bytes");
    }
  }
  // The file is held until it has its final name: nobody appends to it after
  // the size check.
  return change_files([this]() -> Status {
    keep_what_stands_at_the_final_path();
    if (Status renamed = file_->rename_to(final_path_); !renamed) {
      return fail("Rename error: " + renamed.error());
    }
    file_.reset();
    remove_part_mark(part_path_);
    return ok_status();
  });
}

NextStep Transfer::complete() {
  const std::uint64_t size = file_size(final_path_).value_or(item_.size);
  const bool current = with_generation(*ctx_.state, generation_, [&](DownloadManagerState& area) {
    leave_active(area, item_);
    if (area.completed_paths.insert(final_path_, item_.catalog_id.value_or(std::string()))) {
      area.completed_bytes += size;
    }
    tally_completed(area, final_path_, size, item_.size != 0);
    journal_completed(area, item_, final_path_, size);
  });
  if (!current) return {};
  ctx_.shell->emit("download-complete", complete_payload(item_));
  // Saves of a run of small files are folded into bursts; the next item
  // starts without waiting for the write.
  return NextStep{request_state_save(ctx_, generation_), {}};
}

// A file already under the final name (another entry's under a name a
// catalog change gave to this one, the user's own, an older version of this
// file) is never replaced by other bytes: it is moved aside and the page told
// where. The same bytes (the file fetched again) are simply replaced.
void Transfer::keep_what_stands_at_the_final_path() {
  struct stat info {};
  if (::lstat(final_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // An empty file holds nothing to keep (often a partial another entry left
  // before its first byte): the rename replaces it.
  if (info.st_size == 0 || file_->same_bytes_as(final_path_)) return;
  Result<std::string> moved = move_aside(final_path_);
  if (moved) {
    ctx_.shell->emit("download-moved-aside", moved_aside_payload(item_, final_path_, *moved));
  }
}

// Lets go of the part file; an empty one goes (this attempt's, or one an
// attempt killed before its first byte left), so a file that fails for good
// leaves nothing behind. Nobody else writes it while it is held.
void Transfer::release_part() {
  if (!file_) return;
  struct stat info {};
  const bool plain_file = ::lstat(part_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (plain_file && file_->size() == 0) {
    (void)change_files([this] {
      file_->remove();
      remove_part_mark(part_path_);
      return ok_status();
    });
  }
  file_.reset();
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
      area.queue.push_front(std::move(item_));
    });
  }
}

NextStep Transfer::report(const std::string& message) {
  release_part();
  return handle_download_error(ctx_, std::move(item_), message, generation_);
}

}  // namespace

NextStep download_file(const CoreContext& ctx, DownloadItem item, std::uint64_t generation) {
  return Transfer(ctx, std::move(item), generation).run();
}

}  // namespace orv
