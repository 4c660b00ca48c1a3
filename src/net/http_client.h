// HTTP(S) client over libcurl. A client is made per operation, but the
// connections are the process's: every request borrows a handle from a pool
// (curl_handle_pool.h) whose kept connection to the request's host it reuses,
// HTTP/2 where the server offers it and HTTP/1.1 keep-alive otherwise, and
// gives it back when the request ended cleanly. A connection only ever serves
// the host it was opened for, and each request sets its own headers, so
// credentials still reach only their origin. Only http and https are ever
// fetched, also on redirects, which the client follows itself (see
// http_redirect.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "model/service_settings.h"
#include "net/http_types.h"

namespace orv {

class HttpClient {
 public:
  explicit HttpClient(const ServiceSettings& settings);

  // Sends the request and reads the whole body. Fails with the client's error
  // text when the request cannot be sent or no complete answer arrives, and
  // with body_too_large() when the body outgrows the request's bound.
  Result<HttpResponse> send(const HttpRequest& request) const;

  // Sends the request and gathers the body, at most the request's bound.
  WholeAnswer read_whole(const HttpRequest& request) const;

  // Sends the request and hands the body over block by block. A failure before
  // the head is `failed` without `head`; a failure while reading the body is
  // `failed` with `head`.
  StreamEnd stream(const HttpRequest& request, const StreamHandler& handler) const;

 private:
  StreamEnd stream_once(const HttpRequest& request, const StreamHandler& handler) const;

  const ServiceSettings* settings_;
};

// A new client for one operation.
inline HttpClient http_client(const ServiceSettings& settings) {
  return HttpClient(settings);
}

// Whether every request can be given these settings: what a client would
// fail to configure (it then goes on with libcurl's defaults: no read
// time-out, no connection override), or an extra CA file it cannot read.
// The answer depends on the settings alone, so a front end asks once at
// start and reports it, instead of once a request.
Status check_client_settings(const ServiceSettings& settings);

}  // namespace orv
