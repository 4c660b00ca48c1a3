// Switching the download area to another studio's queue. Each studio keeps
// its queue in its own state file; the area holds one studio's at a time.
#pragma once

#include <cstdint>

#include "download/queue_status.h"
#include "model/app_state.h"
#include "runtime/core_paths.h"
#include "runtime/log.h"

namespace orv {

// Saves the studio being left (when there is one and it is another), clears
// the area, loads the new studio's file, drops completed paths whose files
// have gone and answers the resulting status. Switching to the current
// studio changes nothing. Transfers of the studio left stop at their next
// chunk and add nothing to the new studio.
QueueStatus switch_studio(AppState& state, const CorePaths& paths, Log& log,
                          std::uint64_t studio_id);

// Drops completed paths whose files have gone; saves when it dropped any.
void verify_completed_paths(AppState& state, const CorePaths& paths, Log& log);

}  // namespace orv
