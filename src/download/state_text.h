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

// The area's persisted form stamped with `timestamp`. `expected_size`, the
// length of the last text written, sizes the buffer.
StateText state_text_of(const DownloadManagerState& area, std::uint64_t timestamp,
                        std::size_t expected_size = 0);

}  // namespace orv
