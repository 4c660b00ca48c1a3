// The scripted faults and how they combine for one request.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "standin/reply.h"
#include "standin/standin.h"

namespace orv::standin {

// How one response is to misbehave.
struct FaultPlan {
  std::optional<Reply> replacement;  // status, redirect or verbatim body
  bool endless = false;              // repeat the replacement's body forever
  std::uint64_t giant_header_bytes = 0;
  std::uint64_t many_headers_bytes = 0;
  bool ignore_range = false;
  bool range_416 = false;
  bool no_length = false;
  std::optional<std::uint64_t> cut_after;  // close after this many body bytes
  std::chrono::milliseconds stall{0};
  std::uint64_t drip_bytes = 0;  // 0: no drip
  std::chrono::milliseconds drip_delay{0};
  bool revise = false;                       // replace the file after this request
  std::optional<std::uint64_t> misplace_by;  // a 206 this many bytes early
  bool weak_etag = false;
  bool ignore_if_range = false;
  bool no_validators = false;
};

class FaultBook {
 public:
  void add(Fault fault);
  void clear();
  void clear_scripted();  // the faults, not the revisions
  // Consumes one use of every fault matching the request and merges them.
  FaultPlan take(std::string_view path, bool ranged);

  // How often the file at `path` was replaced since the faults were cleared.
  std::uint64_t revision(const std::string& path);
  void revise(const std::string& path);

 private:
  struct Entry {
    Fault fault;
    int remaining;  // uses left; ignored when `fault.times` <= 0 (every request)
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::map<std::string, std::uint64_t> revisions_;
};

}  // namespace orv::standin
