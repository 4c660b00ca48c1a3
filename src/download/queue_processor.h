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
// held for a retry.
void process_queue(const CoreContext& ctx);

// Keeps the queued `item` from starting before `not_before`. While the
// first item of the queue is held, nothing starts: the items behind it do not
// go ahead, so it stays the next to be taken and a service that just failed
// gets the whole delay before it is asked again. Whoever holds an item starts
// a processor once the moment has passed.
void hold_for_retry(DownloadManagerState& area, const DownloadItem& item,
                    std::chrono::steady_clock::time_point not_before);

}  // namespace orv
