#include "net/curl_exchange.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "net/http_head_reader.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longest single wait for socket activity; checks run at least this often.
constexpr milliseconds kMaxPollWait{1000};

class CurlExchange {
 public:
  CurlExchange(const StreamHandler& handler, std::optional<milliseconds> read_timeout)
      : handler_(handler), read_timeout_(read_timeout) {}

  StreamEnd run(CurlEasy& easy, CURLM* multi);

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

  bool deliver_head();
  bool hand_over(std::string_view block);
  bool take_body(std::string_view bytes);
  bool flush_pending();
  bool flush_if_due(Clock::time_point now);
  bool read_timed_out(Clock::time_point now) const;
  int poll_wait_ms(Clock::time_point now) const;
  std::string timeout_text() const;
  std::string drive(CURLM* multi, CURLcode& result);
  StreamEnd finish(const CurlEasy& easy, CURLcode result, std::string own_error);

  const StreamHandler& handler_;
  std::optional<milliseconds> read_timeout_;
  HttpHeadReader reader_;
  bool head_delivered_ = false;
  bool stopped_ = false;
  std::string handler_error_;  // a handler threw: the request fails with this
  std::string pending_;
  Clock::time_point pending_since_;
  // Start of the current idle stretch: the last byte received or the end of
  // the handler's last call, whichever came later.
  Clock::time_point idle_since_;
  std::uint64_t body_bytes_ = 0;
};

std::size_t CurlExchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& t = *static_cast<CurlExchange*>(self);
  t.idle_since_ = Clock::now();
  try {
    if (t.reader_.feed(std::string_view(data, size * count)) && !t.deliver_head()) return 0;
  } catch (const std::bad_alloc&) {
    t.handler_error_ = "Out of memory";
    return 0;
  }
  return size * count;
}

std::size_t CurlExchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto& t = *static_cast<CurlExchange*>(self);
  t.idle_since_ = Clock::now();
  // Bodies only follow the final head; this covers a head libcurl ended oddly.
  if (!t.head_delivered_ && (!t.reader_.accept_latest() || !t.deliver_head())) return 0;
  try {
    if (!t.take_body(std::string_view(data, size * count))) return 0;
  } catch (const std::bad_alloc&) {
    t.handler_error_ = "Out of memory";
    return 0;
  }
  return size * count;
}

// Handlers run inside libcurl's callbacks, which no exception may cross.
// Time spent in a handler (a bandwidth pause sleeps there) is ours, not the
// peer's: the idle stretch starts again when the handler returns.
bool CurlExchange::deliver_head() {
  head_delivered_ = true;
  try {
    if (handler_.on_head && !handler_.on_head(reader_.head())) stopped_ = true;
  } catch (const std::exception& e) {
    handler_error_ = e.what();
  }
  idle_since_ = Clock::now();
  return !stopped_ && handler_error_.empty();
}

bool CurlExchange::hand_over(std::string_view block) {
  try {
    if (handler_.on_block && !handler_.on_block(block)) stopped_ = true;
  } catch (const std::exception& e) {
    handler_error_ = e.what();
  }
  idle_since_ = Clock::now();
  return !stopped_ && handler_error_.empty();
}

bool CurlExchange::take_body(std::string_view bytes) {
  body_bytes_ += bytes.size();
  if (handler_.block_bytes == 0) return hand_over(bytes);
  if (pending_.empty()) {
    pending_.reserve(handler_.block_bytes + bytes.size());
    pending_since_ = Clock::now();
  }
  pending_.append(bytes);
  return pending_.size() < handler_.block_bytes || flush_pending();
}

bool CurlExchange::flush_pending() {
  if (pending_.empty()) return true;
  const bool go_on = hand_over(pending_);
  pending_.clear();
  return go_on;
}

bool CurlExchange::flush_if_due(Clock::time_point now) {
  if (pending_.empty() || now - pending_since_ < handler_.max_block_delay) return true;
  return flush_pending();
}

bool CurlExchange::read_timed_out(Clock::time_point now) const {
  return read_timeout_ && now - idle_since_ >= *read_timeout_;
}

int CurlExchange::poll_wait_ms(Clock::time_point now) const {
  Clock::duration wait = kMaxPollWait;
  if (read_timeout_) wait = std::min(wait, idle_since_ + *read_timeout_ - now);
  if (!pending_.empty()) wait = std::min(wait, pending_since_ + handler_.max_block_delay - now);
  // Round up so a wake-up never comes just before the deadline it waits for.
  const auto ms = std::chrono::ceil<milliseconds>(wait).count();
  return static_cast<int>(std::clamp<long long>(ms, 1, kMaxPollWait.count()));
}

std::string CurlExchange::timeout_text() const {
  const std::string limit = std::to_string(read_timeout_->count()) + " ms";
  if (!head_delivered_) return "Read timed out: no response within " + limit;
  return "Read timed out: no data for " + limit + " (" + std::to_string(body_bytes_) +
         " bytes received)";
}

// Runs the exchange until libcurl finishes it, it times out or the handler
// stops it. Returns this client's own failure text ("" when libcurl decided).
std::string CurlExchange::drive(CURLM* multi, CURLcode& result) {
  int running = 1;
  while (true) {
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) return curl_multi_strerror(code);
    if (running == 0) break;
    if (!flush_if_due(Clock::now())) return "";
    // Read after the flush: a handler may have run for a while.
    const Clock::time_point now = Clock::now();
    if (read_timed_out(now)) return timeout_text();
    code = curl_multi_poll(multi, nullptr, 0, poll_wait_ms(now), nullptr);
    if (code != CURLM_OK) return curl_multi_strerror(code);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  return "";
}

StreamEnd CurlExchange::finish(const CurlEasy& easy, CURLcode result, std::string own_error) {
  if (own_error.empty()) own_error = handler_error_;
  StreamEnd end;
  if (!own_error.empty() || (!stopped_ && result != CURLE_OK)) {
    // Bytes that arrived before the failure are still the caller's.
    if (handler_error_.empty()) flush_pending();
    end.how = StreamEnd::How::failed;
    end.error = !own_error.empty()             ? own_error
                : easy.error_text()[0] != '\0' ? std::string(easy.error_text())
                                               : std::string(curl_easy_strerror(result));
  } else {
    const bool go_on = head_delivered_ || !reader_.accept_latest() || deliver_head();
    if (go_on) flush_pending();
    end.how = stopped_                 ? StreamEnd::How::stopped
              : handler_error_.empty() ? StreamEnd::How::completed
                                       : StreamEnd::How::failed;
    end.error = handler_error_;
  }
  if (head_delivered_) end.head = reader_.head();
  return end;
}

StreamEnd CurlExchange::run(CurlEasy& easy, CURLM* multi) {
  CURL* handle = easy.get();
  CURLcode code = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlExchange::on_header);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  if (code == CURLE_OK)
    code = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlExchange::on_body);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  if (code != CURLE_OK)
    return StreamEnd{StreamEnd::How::failed, std::nullopt, curl_easy_strerror(code)};

  CURLcode result = CURLE_OK;
  std::string own_error;
  idle_since_ = Clock::now();
  const CURLMcode added = curl_multi_add_handle(multi, handle);
  if (added == CURLM_OK) {
    own_error = drive(multi, result);
    curl_multi_remove_handle(multi, handle);
  } else {
    own_error = curl_multi_strerror(added);
  }
  return finish(easy, result, own_error);
}

}  // namespace

StreamEnd run_exchange(CurlEasy& easy, CURLM* multi, const StreamHandler& handler,
                       std::optional<milliseconds> read_timeout) {
  return CurlExchange(handler, read_timeout).run(easy, multi);
}

}  // namespace orv
