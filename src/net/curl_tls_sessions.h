// TLS sessions shared by every request of the process. Kept connections are
// per pooled handle (curl_handle_pool.h), so a handle that opens its first
// connection to a host resumes a session another handle already holds:
// skipping the certificate exchange and its checks is most of what a fresh
// connection costs.
#pragma once

#include <curl/curl.h>

namespace orv {

// Lets `handle` resume and store TLS sessions in the process-wide cache.
// libcurl keys them by host, port and TLS settings.
CURLcode share_tls_sessions(CURL* handle);

}  // namespace orv
