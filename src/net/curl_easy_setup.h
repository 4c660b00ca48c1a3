// Building one libcurl easy handle for one request: the client's settings
// (which may fall back to libcurl's defaults) and the request itself.
#pragma once

#include <curl/curl.h>

#include "base/result.h"
#include "model/service_settings.h"
#include "net/http_types.h"

namespace orv {

// Starts libcurl once per process; safe to call from any thread.
void ensure_curl_started();

// An easy handle together with the lists and buffer it points to.
class CurlEasy {
 public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return handle_; }
  // Clears every option and list for the next request. libcurl keeps the
  // handle's DNS cache and TLS session IDs across it.
  void reset();
  // libcurl's specific text of the last failure ("" when none).
  const char* error_text() const { return error_; }

 private:
  friend Status configure_client(CurlEasy&, const ServiceSettings&);
  friend Status prepare_request(CurlEasy&, const HttpRequest&);

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  curl_slist* connect_to_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

// Applies the client's settings (User-Agent, connect time-out, TLS trust and
// the shared TLS session cache, connection override, HTTP/2 where the server
// offers it, the age limit of kept connections, buffer size).
// When any of them cannot be set the handle is reset to libcurl's defaults
// and the failure is returned; the caller then goes on without them.
Status configure_client(CurlEasy& easy, const ServiceSettings& settings);

// Sets what every request needs whatever the configuration: the URL with its
// query, method, headers (credentials last) and body, http/https only, no
// redirect followed by libcurl (HttpClient follows them) and the optional
// whole-request time-out.
Status prepare_request(CurlEasy& easy, const HttpRequest& request);

}  // namespace orv
