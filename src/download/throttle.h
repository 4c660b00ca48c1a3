// The bandwidth limit of one transfer: its average rate since the body began
// is held at the limit by sleeping in the transfer's own thread.
#pragma once

#include <cstdint>

namespace orv {

// The longest single pause, so pause and cancel are still seen while data flows.
inline constexpr std::uint64_t kMaxThrottlePauseMs = 5000;

// Bytes per second allowed by a limit in whole megabits per second
// (1 megabit = 1,048,576 bits).
double throttle_rate(std::uint64_t limit_mbps);

// How long to sleep after `session_bytes` arrived in `elapsed_ms`: the time the
// bytes beyond the allowance take at the limit, in whole milliseconds, at most
// kMaxThrottlePauseMs. 0 when unlimited or not ahead of the allowance; with no
// time passed the allowance is nothing, so every byte received counts.
std::uint64_t throttle_wait_ms(std::uint64_t limit_mbps, std::uint64_t session_bytes,
                               std::uint64_t elapsed_ms);

}  // namespace orv
