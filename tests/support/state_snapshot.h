// The area's persisted form as a record, built the plain way: the reference
// the streaming state text writer (download/state_text.h) is held against,
// and an easy look at what a save would write (tests only).
#pragma once

#include "model/app_state.h"
#include "model/download_state.h"

namespace orv::test {

// What save_state writes, without the timestamp: items in transfer lead the
// saved queue, so a restart resumes them first.
DownloadState snapshot_download_state(const DownloadManagerState& area);

}  // namespace orv::test
