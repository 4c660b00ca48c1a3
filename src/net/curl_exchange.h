// Runs one prepared request to its end and hands head and body to a
// StreamHandler. It drives the request through a multi handle so that the
// read time-out is checked on time: libcurl's progress callback runs only
// about once a second while a connection is idle, too coarse for short
// time-outs.
#pragma once

#include <chrono>
#include <optional>

#include "net/curl_easy_setup.h"
#include "net/http_types.h"

namespace orv {

// `read_timeout` bounds the wait for the response head (from the start) and
// every gap between received bytes outside the handler's own calls; none:
// wait as long as it takes. `multi` holds no other transfer; the connection
// stays in its cache when the request ends cleanly.
StreamEnd run_exchange(CurlEasy& easy, CURLM* multi, const StreamHandler& handler,
                       std::optional<std::chrono::milliseconds> read_timeout);

}  // namespace orv
