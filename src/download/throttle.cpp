#include "download/throttle.h"

#include <algorithm>

namespace orv {

double throttle_rate(std::uint64_t limit_mbps) {
  return static_cast<double>(limit_mbps) * 1024.0 * 1024.0 * 0.125;
}

std::uint64_t throttle_wait_ms(std::uint64_t limit_mbps, std::uint64_t session_bytes,
                               std::uint64_t elapsed_ms) {
  if (limit_mbps == 0) return 0;
  const double rate = throttle_rate(limit_mbps);
  const double allowed = static_cast<double>(elapsed_ms) / 1000.0 * rate;
  const double received = static_cast<double>(session_bytes);
  // Bytes that came within the first millisecond are ahead of an allowance of
  // nothing: they wait their whole time at the limit, or a small file read in
  // one go would never be paced.
  if (!(allowed < received)) return 0;
  const double wait = (received - allowed) / rate * 1000.0;
  return std::min(static_cast<std::uint64_t>(wait), kMaxThrottlePauseMs);
}

}  // namespace orv
