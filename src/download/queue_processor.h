// The queue processor: a short-lived task that moves items from the front of
// the queue into transfers, up to the concurrency limit, and ends when it can
// start nothing more. It is started at every moment work may have appeared
// or a slot been freed; there is no permanent worker.
#pragma once

#include <chrono>

#include "context/core_context.h"
#include "model/app_state.h"

namespace orv {

// Starts one processor task and returns at once.
void spawn_queue_processor(const CoreContext& ctx);

// The processor's body: starts transfers while the area is neither paused
// nor cancelled, a slot is free and the queue holds items whose first is not
// held for a retry (retry_holds.h). Each transfer's task then does what its
// end asks of the queue (next_step.h): only the processor starts processors.
void process_queue(const CoreContext& ctx);

}  // namespace orv
