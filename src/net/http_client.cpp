/*
 * Carries a request through libcurl and layers redirects, body gathering and error texts on top.
 * send() calls read_whole(), which hands a collecting handler to stream(), which in turn runs
 * stream_once() for each hop until an answer is not a redirect. Control travels back through the
 * handlers: a callback that returns false ends the exchange, and the layer that supplied it notes
 * the reason in a local variable and reads that once the call returns. The client itself holds
 * just a pointer to its settings; connections live in the handle pool.
 */
#include "net/http_client.h"

#include <strings.h>

#include <algorithm>

#include "net/curl_easy_setup.h"
#include "net/curl_exchange.h"
#include "net/curl_handle_pool.h"
#include "net/http_redirect.h"
#include "net/http_request_text.h"
#include "runtime/file_io.h"

namespace orv {

namespace {

// A larger announced body still arrives whole; its buffer just grows past
// this. Reserving up front spares a large body the copies of doubling.
constexpr std::uint64_t kMaxBodyReservation = 256ull << 20;

using Clock = std::chrono::steady_clock;

StreamEnd failed(std::string error) {
  return StreamEnd{StreamEnd::How::failed, std::nullopt, std::move(error)};
}

}  // namespace

// The lengths are compared first because strncasecmp looks at name.size() bytes only: without that
// check "Content" would match "Content-Type". The value is returned as a copy, so it does not
// depend on the response staying alive.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (field.size() == name.size() && strncasecmp(field.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

Status check_client_settings(const ServiceSettings& settings) {
  ensure_curl_started();
  CurlEasy easy;
  if (easy.get() == nullptr) return fail("Could not create an HTTP request handle");
  if (Status configured = configure_client(easy, settings); !configured) return configured;
  if (settings.ca_file.empty()) return ok_status();
  // Read only to prove that it can be read; the bytes are dropped.
  if (Result<std::string> ca = read_whole_file(settings.ca_file); !ca) {
    return fail("the CA file " + settings.ca_file + " cannot be read (" + ca.error() + ")");
  }
  return ok_status();
}

std::string body_too_large(std::uint64_t limit) {
  return "Response body exceeds " + std::to_string(limit) + " bytes";
}

// Keeps the address, not a copy: `settings` must outlive the client.
HttpClient::HttpClient(const ServiceSettings& settings) : settings_(&settings) {}

// Runs a single hop. `kept` owns the handle throughout, so every early return destroys it, and
// `easy` refers into it and must not be used once it has been moved to the pool.
StreamEnd HttpClient::stream_once(const HttpRequest& request, const StreamHandler& handler) const {
  ensure_curl_started();
  // A URL with no parseable origin is keyed by its own text.
  const std::string origin = origin_of(request.url).value_or(request.url);
  const ConnectionProfile profile{settings_->connect_to, settings_->ca_file};
  std::unique_ptr<KeptHandle> kept = borrow_handle(profile, origin);
  if (!kept) return failed("Could not create an HTTP request handle");
  CurlEasy& easy = kept->easy();
  // A configuration that cannot be set leaves libcurl's defaults, without the
  // read time-out; only the request's own needs are required.
  const bool configured = configure_client(easy, *settings_).ok();
  Status prepared = prepare_request(easy, request);
  if (!prepared) return failed(prepared.error());
  std::optional<std::chrono::milliseconds> read_timeout;
  if (configured) read_timeout = std::chrono::milliseconds(settings_->read_timeout_ms);
  StreamEnd end = run_exchange(easy, kept->multi(), handler, read_timeout);
  // Any other end may leave the connection mid-body: it goes with the handle.
  if (end.how == StreamEnd::How::completed) return_handle(std::move(kept), origin);
  return end;
}

// Each redirect is a request of its own; the caller's handler sees only the
// answer that is not followed.
StreamEnd HttpClient::stream(const HttpRequest& request, const StreamHandler& handler) const {
  HttpRequest hop = request;
  // The query moves into the URL once, here, because follow_redirect() expects a URL that already
  // carries it; clearing the list keeps it from being added twice.
  hop.url = append_query(request.url, request.query);
  hop.query.clear();
  std::optional<Clock::time_point> deadline;
  if (request.total_timeout) deadline = Clock::now() + *request.total_timeout;

  for (int followed = 0;; ++followed) {
    if (deadline) {
      // The limit covers all hops together: with 5000 ms in total and 1200 ms spent on the first,
      // the second gets 3800. The cast truncates, so less than a millisecond left counts as
      // expired; libcurl would read a time-out of 0 as no limit.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        return failed("Operation timed out after " +
                      std::to_string(request.total_timeout->count()) + " milliseconds");
      }
      hop.total_timeout = left;
    }
    std::optional<std::string> location;
    int status = 0;
    // A copy, so block delivery stays as the caller set it and only on_head is replaced. The
    // lambda refers to this iteration's locals, which outlive the exchange.
    StreamHandler own = handler;
    own.on_head = [&](const HttpResponse& head) {
      location = redirect_location(head);
      if (location) {
        status = head.status;
        return false;  // its body is of no use
      }
      return !handler.on_head || handler.on_head(head);
    };
    StreamEnd end = stream_once(hop, own);
    // No location means the answer was final or the hop failed before a redirect head; either way
    // its end is the caller's result.
    if (!location) return end;
    // Checked after the exchange, so with a maximum of 10 up to 11 requests are sent, and the
    // failure comes when the eleventh is also answered with a redirect.
    if (followed == kMaxRedirects) {
      return failed("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    }
    Result<HttpRequest> next = follow_redirect(hop, status, *location);
    if (!next) return failed(next.error());
    hop = std::move(*next);
  }
}

WholeAnswer HttpClient::read_whole(const HttpRequest& request) const {
  const std::uint64_t limit = request.max_body_bytes.value_or(settings_->max_answer_bytes);
  WholeAnswer answer;
  bool too_large = false;
  StreamHandler collect;
  collect.on_head = [&](const HttpResponse& head) {
    if (head.content_length) {
      answer.body.reserve(std::min({*head.content_length, limit, kMaxBodyReservation}));
    }
    return true;
  };
  collect.on_block = [&](std::string_view block) {
    // The body never grows past `limit`, so the subtraction cannot wrap. Comparing with the room
    // left also avoids an overflowing sum: at limit 100 with 90 bytes held, a block of 10 fits and
    // one of 11 is refused whole.
    if (block.size() > limit - answer.body.size()) {
      too_large = true;
      return false;
    }
    answer.body.append(block);
    return true;
  };
  answer.end = stream(request, collect);
  // The refused block ended the exchange from the handler's side, which is no error to the layers
  // below; it is turned into a failure here.
  if (too_large) {
    answer.end.how = StreamEnd::How::failed;
    answer.end.error = body_too_large(limit);
  }
  return answer;
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  WholeAnswer answer = read_whole(request);
  StreamEnd& end = answer.end;
  if (end.how != StreamEnd::How::completed || !end.head) {
    return fail(end.error.empty() ? "No response received" : end.error);
  }
  HttpResponse response = std::move(*end.head);
  response.body = std::move(answer.body);
  return response;
}

}  // namespace orv
