// TLS sessions shared by every request of the process. Kept connections are
// per pooled handle (curl_handle_pool.h), so a handle that opens its first
// connection to a host resumes a session another handle already holds:
// skipping the certificate exchange and its checks is most of what a fresh
// connection costs.
#pragma once

#include <curl/curl.h>

#include <string>

namespace orv {

// Lets `handle` resume and store TLS sessions in the process-wide cache of the
// requests that trust the same CAs: a resumed session skips verification, and
// libcurl, which keys sessions by host, port and TLS settings, cannot see CAs
// installed by callback. `extra_ca_file` as given to use_shared_ca_store.
CURLcode share_tls_sessions(CURL* handle, const std::string& extra_ca_file);

}  // namespace orv
