// Reads response heads line by line as libcurl hands them over and tells when
// the head of the final response is complete. Interim heads (1xx) and heads of
// redirects that are followed (3xx with a Location) are dropped, so only the
// final response's headers remain.
#pragma once

#include <string_view>

#include "net/http_types.h"

namespace orv {

class HttpHeadReader {
 public:
  // Feeds one line (status line, header field or the blank line ending a
  // head). Returns true when this line completed the final head. Lines after
  // the final head (trailers) are ignored.
  bool feed(std::string_view line);

  // Takes the latest head as final: the request ended after it without the
  // follow-up that was expected. False when there is no head or it is final.
  bool accept_latest();

  // A status line has arrived (the head may still be incomplete).
  bool started() const { return started_; }
  // The final head is complete.
  bool finished() const { return finished_; }
  // The latest head, with status, reason, headers and content length.
  const HttpResponse& head() const { return head_; }

 private:
  void start_head(std::string_view status_line);
  void add_field(std::string_view line);
  bool end_head();

  HttpResponse head_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace orv
