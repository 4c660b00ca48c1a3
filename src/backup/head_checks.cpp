/*
 * Runs HEAD checks on a fixed set of threads fed from a bounded queue. Each thread takes the
 * oldest check, asks for a download URL first when the file has a key, sends the HEAD and hands
 * the judged entry to the callback. One mutex guards the queue and the closing flag. Call finish()
 * only after the last add(), since it lets the threads drain the queue and then end.
 */
#include "backup/head_checks.h"

#include <algorithm>

#include "net/http_client.h"
#include "service/url_request.h"

namespace orv {

// The settings are kept by reference and must outlive this object. Three lanes give room for 12
// waiting checks; zero lanes count as one.
HeadChecks::HeadChecks(const ServiceSettings& settings, std::string session,
                       std::optional<std::uint64_t> studio_id, std::size_t lanes, Done done)
    : settings_(settings),
      session_(std::move(session)),
      studio_id_(studio_id),
      capacity_(4 * std::max<std::size_t>(lanes, 1)),
      done_(std::move(done)) {
  // lanes_ is the last member declared, so the mutex, queue and callback exist before a thread
  // uses them.
  for (std::size_t i = 0; i < std::max<std::size_t>(lanes, 1); ++i) {
    lanes_.emplace_back([this] { lane(); });
  }
}

HeadChecks::~HeadChecks() {
  finish();
}

void HeadChecks::add(HeadCheck check) {
  std::unique_lock lock(mutex_);
  has_room_.wait(lock, [&] { return waiting_.size() < capacity_; });
  waiting_.push_back(std::move(check));
  has_work_.notify_one();
}

void HeadChecks::finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  has_work_.notify_all();
  for (std::thread& lane : lanes_) {
    // The joinable test lets the destructor run this again after an explicit finish().
    if (lane.joinable()) lane.join();
  }
}

void HeadChecks::lane() {
  for (;;) {
    std::unique_lock lock(mutex_);
    has_work_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    // Closing alone does not end a lane: checks still waiting are done first.
    if (waiting_.empty()) return;
    HeadCheck next = std::move(waiting_.front());
    waiting_.pop_front();
    has_room_.notify_one();
    // Unlocked before the request, so other lanes and add() go on meanwhile. The callback
    // therefore runs without this lock, possibly on several threads at once.
    lock.unlock();
    done_(check(std::move(next)));
  }
}

// A file the service cannot be asked about stays counted by its size, with
// the reason it was not checked.
CheckedEntry HeadChecks::check(HeadCheck&& check) const {
  CheckedEntry entry = std::move(check.entry);
  auto not_checked = [&](std::string reason) {
    entry.state = EntryState::not_checked;
    entry.reason = std::move(reason);
    return std::move(entry);
  };
  std::string url;
  if (check.key) {
    Result<std::string> asked = request_download_url(settings_, session_, studio_id_, *check.key);
    if (!asked) return not_checked("URL fetch failed: " + asked.error());
    url = std::move(*asked);
  } else if (check.url) {
    url = std::move(*check.url);
  } else {
    return not_checked("No URL or key available");
  }
  HttpRequest request;
  request.method = "HEAD";
  request.url = std::move(url);
  Result<HttpResponse> head = http_client(settings_).send(request);
  if (!head) return not_checked("Request failed: " + head.error());
  if (!head->success()) return not_checked("HTTP error: " + head->status_text());
  entry.state = changed_on_service(*head, check.kept, entry.size) ? EntryState::changed
                                                                  : EntryState::in_backup;
  return entry;
}

}  // namespace orv
