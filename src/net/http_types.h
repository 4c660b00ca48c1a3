// The records of one HTTP exchange, shared by the client and the pieces it
// is built from (the exchange over libcurl, the head reader, redirects), so
// none of them needs the client itself.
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

namespace orv {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders query;    // appended to the URL, URL-encoded by the client
  HttpHeaders headers;  // sent as given, in order
  // Sent after `headers`, and only to the origin (scheme, host, port) of
  // `url`: a redirect to another origin goes without them.
  HttpHeaders credentials;
  std::optional<std::string> body;
  // Limit on the whole request (the update check). The read time-out of the
  // settings always applies on top of it.
  std::optional<std::chrono::milliseconds> total_timeout;
  // Most body bytes send() keeps; a longer body fails the request. Unset:
  // the settings' `max_answer_bytes`. Streamed requests set no bound.
  std::optional<std::uint64_t> max_body_bytes;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the standard phrase of `status` ("Unauthorized")
  HttpHeaders headers;
  std::optional<std::uint64_t> content_length;
  std::string body;  // empty for streamed requests

  bool success() const { return status >= 200 && status <= 299; }
  // "401 Unauthorized"
  std::string status_text() const;
  // The value of the first header field named `name` (any case).
  std::optional<std::string> header(std::string_view name) const;
};

// How a streamed request ended.
struct StreamEnd {
  enum class How { completed, stopped, failed };
  How how = How::completed;
  std::optional<HttpResponse> head;  // absent when no response head arrived
  std::string error;                 // the client's error text when failed
};

struct StreamHandler {
  // Called once when the response head is complete. Return false to end the
  // request without reading the body (StreamEnd::How::stopped).
  std::function<bool(const HttpResponse& head)> on_head;
  // Called for every block of the body, in order. Return false to stop. Time
  // spent in a handler (a bandwidth pause) never counts toward the read
  // time-out.
  std::function<bool(std::string_view block)> on_block;
  // Gathers the body into blocks of at least this many bytes before calling
  // on_block (0: hand over each piece as it arrives, at most 16 KiB over TLS).
  // A smaller block is handed over once its first byte has waited
  // `max_block_delay`, so a slow transfer keeps reporting, and at the end.
  std::size_t block_bytes = 0;
  std::chrono::milliseconds max_block_delay{100};
};

// A request read whole: how it ended, and the body bytes that arrived.
struct WholeAnswer {
  StreamEnd end;  // failed with body_too_large() when the body outgrew its bound
  std::string body;
};

// "Response body exceeds {limit} bytes"
std::string body_too_large(std::uint64_t limit);

// The standard reason phrase of a status code ("" when unknown).
std::string_view reason_phrase(int status);

}  // namespace orv
