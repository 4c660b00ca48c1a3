#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "auth/auth_view.h"
#include "context/event_names.h"
#include "download/busy_host.h"
#include "download/job_tally.h"
#include "download/progress.h"
#include "download/service_wait.h"
#include "download/throttle.h"
#include "download/transfer_resume.h"
#include "download/transfer_steps.h"
#include "net/http_body_excerpt.h"
#include "net/url_for_log.h"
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

}  // namespace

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
  if (ctx_.log->traces()) {
    trace("GET " + url_for_log(url) + " from byte " + std::to_string(offset_) +
          (kept_validator_ ? " (If-Range)" : ""));
  }
  StreamEnd end = http_client(*ctx_.settings).stream(request, handler);
  if (ctx_.log->traces()) trace_answer(end);
  return end;
}

void Transfer::trace_answer(const StreamEnd& end) const {
  std::string line;
  if (!end.head) {
    line += "no answer: " + end.error;
  } else {
    line += end.head->status_text() + ", " + std::to_string(session_bytes_) + " bytes written";
    if (end.how == StreamEnd::How::failed) line += ", then: " + end.error;
  }
  trace(line);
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
  ctx_.shell->emit(event::kDownloadProgress, progress_payload(item_, *overall, speed));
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

}  // namespace orv
