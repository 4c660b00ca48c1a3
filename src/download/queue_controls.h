// The commands that steer the download queue. Each holds the area's lock only
// for a short section and answers at once: running transfers notice `paused`
// and `cancelled` themselves at their next chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/core_context.h"

namespace orv {

// Sets `paused` and marks every queued item "paused"; answers the area's
// generation.
std::uint64_t pause_all(AppState& state);

// The same, saved before it answers: a paused queue stays paused across a
// restart.
void pause_all(const CoreContext& ctx);

// Clears both flags, turns "paused" items back to "queued", saves (a restart
// then goes on) and launches a queue processor (even on an empty queue).
void resume_all(const CoreContext& ctx);

// Sets `cancelled`, clears `paused` and empties the queue and the active
// list; failed items, completed paths and counters stay. Asks for a save.
void cancel_all(const CoreContext& ctx);

// Moves every failed item to the end of the queue for new attempts, clears
// `paused`, starts a processor and answers how many items were moved.
std::uint64_t retry_failed(const CoreContext& ctx);

// Clears the area and deletes its studio's state file; files stay on disk.
void reset_state(AppState& state, const CorePaths& paths);

// How many transfers run at once, clamped to 1..8, kept for the next start.
// Launches a queue processor, so a raised count starts more at once; a
// lowered one stops nothing that runs.
void set_concurrent_downloads(const CoreContext& ctx, std::uint64_t count);

// Megabits per second for all transfers together, 0 for unlimited, kept for
// the next start. Running transfers keep to it from their next block on.
void set_bandwidth_limit(const CoreContext& ctx, std::uint64_t limit_mbps);

}  // namespace orv
