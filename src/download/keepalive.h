// The storage keep-alive: while work remains, every period it writes the
// state file and lists the download folder, so storage on the network holding
// the folder is touched even while no transfer writes to it. It is also the
// queue's only periodic save.
#pragma once

#include "context/core_context.h"

namespace orv {

// Arms the first period (a timer, no parked thread) and returns at once. The
// task ends at the first check that finds neither queued nor active items.
void spawn_nas_keepalive(const CoreContext& ctx);

}  // namespace orv
