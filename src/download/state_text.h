// The state file's text written straight from the download area: the same
// bytes as the JSON tree of snapshot_download_state printed with two-space
// indentation, without building the tree or copying the queue. Large queues
// are saved often, so this runs in one pre-sized buffer with no allocation
// per value.
#pragma once

#include <cstdint>
#include <string>

#include "state/app_state.h"

namespace orv {

struct StateText {
  std::string text;
  // Where the timestamp's digits start and how many there are: two saves of
  // the same content differ only there.
  std::size_t timestamp_at = 0;
  std::size_t timestamp_size = 0;
};

// The area's persisted form stamped with `timestamp`, in a buffer sized
// from the area's texts.
StateText state_text_of(const DownloadManagerState& area, std::uint64_t timestamp);

}  // namespace orv
