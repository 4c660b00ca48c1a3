/*
 * Performs HTTP requests through libcurl, either streamed to a handler or gathered into one
 * response. send is built on stream: its handler appends each block to a string, which then
 * becomes the body of the returned head. Each stream call makes its own easy handle.
 */
#include "state/http_client.h"

#include "state/curl_easy_setup.h"
#include "state/curl_transfer.h"

namespace orv {

// Only the address is kept, so the settings must outlive the client.
HttpClient::HttpClient(const ServiceSettings& settings) : settings_(&settings) {}

StreamEnd HttpClient::stream(const HttpRequest& request, const StreamHandler& handler) const {
  ensure_curl_started();
  CurlEasy easy;
  // A configuration that cannot be set leaves libcurl's defaults, without the
  // read time-out; only the request's own needs are required.
  const bool configured = easy.get() != nullptr && configure_client(easy, *settings_);
  Status prepared = prepare_request(easy, request);
  if (!prepared) return StreamEnd{StreamEnd::How::failed, std::nullopt, prepared.error()};
  std::optional<std::chrono::milliseconds> read_timeout;
  if (configured) read_timeout = std::chrono::milliseconds(settings_->read_timeout_ms);
  return run_transfer(easy, handler, read_timeout);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  std::string body;
  StreamHandler collect;
  collect.on_block = [&body](std::string_view block) {
    body.append(block);
    return true;
  };
  StreamEnd end = stream(request, collect);
  // A finished transfer without a head is a failure too; the HTTP status is not examined here.
  if (end.how != StreamEnd::How::completed || !end.head) {
    return fail(end.error.empty() ? "No response received" : end.error);
  }
  HttpResponse response = std::move(*end.head);
  response.body = std::move(body);
  return response;
}

}  // namespace orv
