// The state file's text written straight from the download area: the same
// bytes as the area's DownloadState record (items in transfer leading the
// queue) printed with two-space indentation, without building the record or
// copying the queue, and with no allocation per value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "model/download_state.h"

namespace orv {

struct StateText {
  std::string text;
  // Where the timestamp's digits start and how many there are: two saves of
  // the same content differ only there.
  std::size_t timestamp_at = 0;
  std::size_t timestamp_size = 0;
};

// Receives a state text in order, in pieces of about a megabyte: a large
// queue's text goes to its file without ever being whole in memory.
class StateTextSink {
 public:
  virtual ~StateTextSink() = default;
  virtual void append(std::string_view piece) = 0;
  // The timestamp's digits, in their place between two appends.
  virtual void timestamp(std::string_view digits) = 0;
};

// The area's persisted form but its lists (queue, active, failed, completed
// paths), which stay empty: what the area's lists are written beside.
DownloadState download_state_head(const DownloadManagerState& area, std::uint64_t timestamp);

// Writes the area's persisted form stamped with `timestamp` to `sink`.
void write_state_text(const DownloadManagerState& area, std::uint64_t timestamp,
                      StateTextSink& sink);

// The same text whole, in a buffer sized from the area's texts.
StateText state_text_of(const DownloadManagerState& area, std::uint64_t timestamp);

}  // namespace orv
