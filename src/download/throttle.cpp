#include "download/throttle.h"

#include <algorithm>

namespace orv {

double throttle_rate(std::uint64_t limit_mbps) {
  return static_cast<double>(limit_mbps) * 1024.0 * 1024.0 * 0.125;
}

PaceStep pace_block(double paced_until_ms, std::uint64_t now_ms, std::uint64_t bytes,
                    std::uint64_t limit_mbps) {
  const double now = static_cast<double>(now_ms);
  if (limit_mbps == 0) return PaceStep{now, 0};
  const double paid_from = std::max(paced_until_ms, now);
  const double until = paid_from + static_cast<double>(bytes) / throttle_rate(limit_mbps) * 1000.0;
  // Truncated: a transfer that wakes a little early is paced from the clock,
  // not from its own waking, so nothing is gained by it.
  return PaceStep{until, static_cast<std::uint64_t>(until - now)};
}

std::size_t throttle_block_bytes(std::uint64_t limit_mbps, std::size_t lanes,
                                 std::size_t unlimited_bytes) {
  if (limit_mbps == 0) return unlimited_bytes;
  const double share =
      throttle_rate(limit_mbps) / 20.0 / static_cast<double>(std::max<std::size_t>(lanes, 1));
  return std::clamp<std::size_t>(static_cast<std::size_t>(share), 1024, unlimited_bytes);
}

}  // namespace orv
