// Sends a reply through cpp-httplib: applies "Range" and the fault plan, and
// streams bodies in large generated blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

#include "standin/faults.h"
#include "standin/reply.h"
#include "standin/stopper.h"

namespace orv::standin {

// `range` and `if_range` are the request's "Range" and "If-Range" headers, if
// any. The request's own parsed ranges must be cleared by the caller: this
// decides ranges itself. A generated file goes with its ETag and
// Last-Modified. Body bytes of a generated file are added to
// `file_bytes_sent` as they are written.
void deliver(Reply reply, const FaultPlan& plan, const std::optional<std::string>& range,
             const std::optional<std::string>& if_range, const std::shared_ptr<Stopper>& stopper,
             const std::shared_ptr<std::atomic<std::uint64_t>>& file_bytes_sent,
             httplib::Response& res);

}  // namespace orv::standin
