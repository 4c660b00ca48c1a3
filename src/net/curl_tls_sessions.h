// TLS sessions shared by every request of the process. Each request still
// opens a connection of its own, but resuming a session the peer already
// knows skips the certificate exchange and its checks: for a queue of small
// files that is most of what a fresh connection costs.
#pragma once

#include <curl/curl.h>

namespace orv {

// Lets `handle` resume and store TLS sessions in the process-wide cache.
// libcurl keys them by host, port and TLS settings.
CURLcode share_tls_sessions(CURL* handle);

}  // namespace orv
