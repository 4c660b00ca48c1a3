// Items held back from starting until a moment: a retry's delay. While the
// first item of the queue is held, nothing starts (queue_processor.h), so it
// stays the next to be taken and a service that just failed gets the whole
// delay before it is asked again.
#pragma once

#include <chrono>

#include "model/app_state.h"

namespace orv {

// Keeps the queued `item` from starting before `not_before`. Whoever holds an
// item has the queue woken once the moment has passed.
void hold_for_retry(DownloadManagerState& area, const DownloadItem& item,
                    std::chrono::steady_clock::time_point not_before);

// Whether a hold of the area keeps `item` back at `now`.
bool is_held(const DownloadManagerState& area, const DownloadItem& item,
             std::chrono::steady_clock::time_point now);

// Forgets the holds of `item`, taken into a transfer.
void release_holds_of(DownloadManagerState& area, const DownloadItem& item);

}  // namespace orv
