// Saves requested by finishing transfers, folded into bursts. A job of many
// small files asks for a save after each one, and each save writes the whole
// queue: written one by one, a queue of 10,000 items would spend most of the
// job's time rewriting its own state file. Instead the first request writes at
// once, requests arriving while a write is under way are folded into one
// follow-up write of the newest state, and follow-ups are spaced so that
// writing takes at most about a tenth of the time.
#pragma once

#include <chrono>
#include <cstdint>

#include "state/core_context.h"

namespace orv {

// Asks for the area to be saved on behalf of a transfer of `generation`.
// Returns at once: false (and nothing is ever written for it) when the area
// has moved on, true otherwise. The write runs as blocking work on the
// runtime, never interleaved with another save, and always writes the newest
// state; a request whose generation is stale by the time of the write writes
// nothing.
bool request_state_save(const CoreContext& ctx, std::uint64_t generation);

// Totals since the process started, for benchmarks and tests.
struct StateSaveStats {
  std::uint64_t requests = 0;  // calls of request_state_save that were current
  std::uint64_t writes = 0;    // files written for them
  std::chrono::nanoseconds writing{0};
};
StateSaveStats state_save_stats();

// The wait after a write of `took` before a follow-up: ten times the write
// (the next write may take longer than this one), at most five seconds, so
// the newest state is never far behind.
std::chrono::milliseconds follow_up_spacing(std::chrono::nanoseconds took);

}  // namespace orv
