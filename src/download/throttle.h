// The bandwidth limit, held for all transfers together: one pacing clock in
// the download area says until when the bytes received so far are paid for
// at the limit. Every block a transfer receives is added to it, and the
// transfer waits until its block is paid, so the sum of all transfers keeps
// to the limit and each ready transfer gets its turn in the order its blocks
// came. The arithmetic is here, free of clocks and locks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// The longest single pause, so pause and cancel are still seen while data flows.
inline constexpr std::uint64_t kMaxThrottlePauseMs = 5000;

// Bytes per second allowed by a limit in whole megabits per second
// (1 megabit = 1,048,576 bits).
double throttle_rate(std::uint64_t limit_mbps);

struct PaceStep {
  double paced_until_ms = 0;  // the clock after the block
  // How long the block's transfer waits before its next block, slept in
  // pieces of at most kMaxThrottlePauseMs: waking earlier would let it take
  // more before it has paid for this one.
  std::uint64_t wait_ms = 0;
};

// A block of `bytes` that arrived at `now_ms` under `limit_mbps`, with the
// clock at `paced_until_ms`. The block is paid after the bytes before it, or
// from now when those are paid already: time nobody used is not saved up for
// a burst later. Unlimited: no pause, and the clock starts afresh.
PaceStep pace_block(double paced_until_ms, std::uint64_t now_ms, std::uint64_t bytes,
                    std::uint64_t limit_mbps);

// How many bytes a transfer hands over at a time: under a limit at most a
// twentieth of a second's allowance shared by `lanes` transfers, since each
// block lands at once and its pause follows it (a larger one would show as a
// burst above the limit); `unlimited_bytes` without a limit.
std::size_t throttle_block_bytes(std::uint64_t limit_mbps, std::size_t lanes,
                                 std::size_t unlimited_bytes);

}  // namespace orv
