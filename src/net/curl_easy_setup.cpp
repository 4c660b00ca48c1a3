/*
 * Prepares a libcurl easy handle in two stages, the client's settings and then the request, with
 * the lists and error buffer it points to kept in CurlEasy. configure_client has to run before
 * prepare_request, because its failure path resets the handle and would wipe the request's
 * options. Both stages record the first failing option in an OptionSetter and turn it into a
 * Status.
 */
#include "net/curl_easy_setup.h"

#include <mutex>
#include <string>

#include "net/curl_ca_store.h"
#include "net/curl_handle_pool.h"
#include "net/curl_tls_sessions.h"
#include "net/http_request_text.h"

namespace orv {
namespace {

// libcurl's largest receive buffer: fewer, larger reads raise throughput.
constexpr long kReceiveBufferBytes = 512 * 1024;

// Stops at the first option that fails: `set(...)` chains keep every return
// checked without a branch per line.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* handle) : handle_(handle) {}

  // The value goes through C varargs unconverted, so callers must pass the exact type libcurl
  // reads: 1L rather than 1, curl_off_t for the _LARGE options.
  template <class T>
  OptionSetter& set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
    return *this;
  }
  // Feeds in the result of a step that isn't a plain option. The argument is evaluated even after
  // an earlier failure; only its code is then dropped.
  OptionSetter& then(CURLcode code) {
    if (code_ == CURLE_OK) code_ = code;
    return *this;
  }
  bool ok() const { return code_ == CURLE_OK; }
  CURLcode code() const { return code_; }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

// A failed append returns null but leaves the old list intact, so `list` changes only on success
// and its owner can still free it.
bool append_to(curl_slist*& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (grown == nullptr) return false;
  list = grown;
  return true;
}

Status set_method_and_body(OptionSetter& options, const HttpRequest& request) {
  const std::string& method = request.method;
  // A body given with HEAD is not sent.
  if (method == "HEAD") {
    options.set(CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !request.body) {
    options.set(CURLOPT_HTTPGET, 1L);
  } else {
    // A GET that carries a body comes here too, and a missing body is sent as an empty one.
    const std::string& body = request.body ? *request.body : std::string();
    // The size must be set before the copy: libcurl then copies that many bytes instead of
    // stopping at the first zero byte.
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))
        .set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The post options imply POST; this replaces only the verb, so PUT keeps the body set above.
    if (method != "POST") options.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (!options.ok()) return fail(curl_easy_strerror(options.code()));
  return ok_status();
}

}  // namespace

void ensure_curl_started() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy::CurlEasy() : handle_(curl_easy_init()) {}

CurlEasy::~CurlEasy() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
  curl_slist_free_all(connect_to_);
}

// The handle is reset before the lists are freed, so it never points to freed memory.
void CurlEasy::reset() {
  if (handle_ != nullptr) curl_easy_reset(handle_);
  curl_slist_free_all(headers_);
  curl_slist_free_all(connect_to_);
  headers_ = nullptr;
  connect_to_ = nullptr;
  error_[0] = '\0';
}

Status configure_client(CurlEasy& easy, const ServiceSettings& settings) {
  CURL* handle = easy.handle_;
  OptionSetter options(handle);
  // The read time-out also bounds connecting (libcurl's default is 300 s and
  // would leave the TLS handshake unbounded otherwise).
  if (settings.read_timeout_ms <= 0) options.then(CURLE_BAD_FUNCTION_ARGUMENT);
  // The temporary string may die after this call because libcurl copies string options; lists are
  // not copied and must live in `easy`.
  options.set(CURLOPT_USERAGENT, settings.user_agent().c_str())
      .set(CURLOPT_CONNECTTIMEOUT_MS, settings.read_timeout_ms)
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS))
      .set(CURLOPT_MAXAGE_CONN, kKeptConnectionSeconds)
      .set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .then(use_shared_ca_store(handle, settings.ca_file))
      .then(share_tls_sessions(handle, settings.ca_file));
  if (options.ok() && !settings.connect_to.empty()) {
    if (!append_to(easy.connect_to_, connect_to_entry(settings.connect_to))) {
      options.then(CURLE_OUT_OF_MEMORY);
    }
    options.set(CURLOPT_CONNECT_TO, easy.connect_to_);
  }
  if (options.ok()) return ok_status();
  // Drops the options already applied, so no half-configured handle remains. The failure code
  // survives in `options`.
  curl_easy_reset(handle);
  return fail(curl_easy_strerror(options.code()));
}

// Headers are appended to the list in `easy`, so a reused handle needs reset() first or the
// previous request's headers would be sent again.
Status prepare_request(CurlEasy& easy, const HttpRequest& request) {
  if (easy.handle_ == nullptr) return fail("Could not create an HTTP request handle");
  for (const HttpHeaders* headers : {&request.headers, &request.credentials}) {
    for (const auto& [name, value] : *headers) {
      Result<std::string> line = header_line(name, value);
      if (!line) return fail(line.error());
      if (!append_to(easy.headers_, *line)) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
  }
  const std::string url = append_query(request.url, request.query);
  OptionSetter options(easy.handle_);
  options.set(CURLOPT_ERRORBUFFER, easy.error_)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_URL, url.c_str())
      .set(CURLOPT_FOLLOWLOCATION, 0L)  // followed by HttpClient, see http_redirect.h
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_HTTPHEADER, easy.headers_);
  if (request.total_timeout) {
    options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout->count()));
  }
  if (!options.ok()) return fail(curl_easy_strerror(options.code()));
  return set_method_and_body(options, request);
}

}  // namespace orv
