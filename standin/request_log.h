// The record of every request the stand-in received, for tests.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "standin/standin.h"

namespace orv::standin {

// The Host header's name: lowercase, without port or trailing dot.
std::string host_name(const std::string& host_header);

RequestRecord make_record(const httplib::Request& req);

class RequestLog {
 public:
  explicit RequestLog(std::size_t capacity) : capacity_(capacity) {}
  void add(RequestRecord record);
  std::vector<RequestRecord> all() const;
  void clear();

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<RequestRecord> records_;
};

}  // namespace orv::standin
