// Kept connections. A pooled handle is an easy handle with a multi handle of
// its own that drives it: the multi's connection cache holds the connections
// the handle opened, and the next request that borrows the handle reuses the
// one to its host. libcurl never lets one cache serve two transfers at once
// from different threads, so a handle and its cache are lent to one request
// at a time; only TLS sessions are shared between them (curl_tls_sessions.h).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/curl_easy_setup.h"

namespace orv {

// A kept connection unused for this long is closed rather than reused, and an
// idle handle is dropped with its connections after as long.
inline constexpr long kKeptConnectionSeconds = 60;

// What else decides whether a connection may serve a request to its host:
// where connections go and which CAs verify the server. libcurl cannot tell
// the trust apart (the CAs are installed by callback), so a handle serves one
// profile only: a connection verified under one trust never serves another.
struct ConnectionProfile {
  std::string connect_to;
  std::string ca_file;
  bool operator==(const ConnectionProfile&) const = default;
};

class KeptHandle {
 public:
  KeptHandle();
  ~KeptHandle();
  KeptHandle(const KeptHandle&) = delete;
  KeptHandle& operator=(const KeptHandle&) = delete;

  // False when libcurl could not make one of the two handles.
  bool usable() const { return easy_.get() != nullptr && multi_ != nullptr; }
  CurlEasy& easy() { return easy_; }
  CURLM* multi() const { return multi_; }

 private:
  friend class HandlePool;

  CurlEasy easy_;
  CURLM* multi_ = nullptr;
  ConnectionProfile profile_;
  // Origins of its latest requests, the latest first: the connections its
  // cache may still hold.
  std::vector<std::string> origins_;
  std::chrono::steady_clock::time_point idle_since_;
};

// A handle of `profile` for one request to `origin` ("https://host:443"), its
// options cleared: preferably one that recently spoke to that origin, else an
// idle one, else a new one. Null when none can be made.
std::unique_ptr<KeptHandle> borrow_handle(const ConnectionProfile& profile,
                                          const std::string& origin);

// Gives back a handle whose last request, to `origin`, ended cleanly. A
// handle whose transfer failed or was stopped early is dropped instead (its
// connection may be mid-body): destroying it closes its connections.
void return_handle(std::unique_ptr<KeptHandle> handle, const std::string& origin);

}  // namespace orv
