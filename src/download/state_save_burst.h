// Saves requested by finishing transfers and failures, folded into bursts. A
// job of many small files asks for a save after each one: written one by one,
// even journal records would cost a disk flush a file, and a small state
// file's whole rewrite much more. Instead the first request writes at once,
// requests arriving while a write is under way are folded into one follow-up
// save of the newest state (save_progress), and follow-ups are spaced so that
// writing takes at most about a tenth of the time, yet never more than a
// second: a finished file is on disk in the state at most about a second
// after its rename.
#pragma once

#include <chrono>
#include <cstdint>

#include "context/core_context.h"

namespace orv {

// Asks for the area to be saved on behalf of a change made in `generation`
// (a transfer's, a cancel's, a retry's).
// Returns at once: false (and nothing is ever written for it) when the area
// has moved on, true otherwise. The write runs as blocking work on the
// runtime, never interleaved with another save, and always writes the newest
// state; a request whose generation is stale by the time of the write writes
// nothing.
bool request_state_save(const CoreContext& ctx, std::uint64_t generation);

// Saves the area now, on the caller's thread (blocking work), for a command
// whose answer says the queue changed: once it answers, a crash cannot undo
// it. Nothing is written when the area has moved on from `generation`.
void save_before_answer(const CoreContext& ctx, std::uint64_t generation);

// Totals since the process started, for benchmarks and tests.
struct StateSaveStats {
  std::uint64_t requests = 0;  // calls of request_state_save that were current
  std::uint64_t writes = 0;    // files written for them
  std::chrono::nanoseconds writing{0};
};
StateSaveStats state_save_stats();

// The wait after a write of `took` before a follow-up: ten times the write
// (the next write may take longer than this one), at most one second, so
// the newest state is never far behind.
std::chrono::milliseconds follow_up_spacing(std::chrono::nanoseconds took);

// The same after a journal append, but never less than a quarter of a
// second: each append ends in a disk flush, and a fast job of small files
// would otherwise flush hundreds of times a second.
std::chrono::milliseconds journal_follow_up_spacing(std::chrono::nanoseconds took);

}  // namespace orv
