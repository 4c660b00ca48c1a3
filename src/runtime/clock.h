// The two clocks the core reads, behind one seam so tests can move them.
// Intervals (the bandwidth limit, the speed, the spacing of progress events)
// are measured on the monotonic clock, which a suspend or a change of the
// system time does not move; the wall clock only dates things (batch ids,
// state file timestamps).
#pragma once

#include <cstdint>
#include <memory>

namespace orv {

class TimeSource {
 public:
  virtual ~TimeSource() = default;

  // Milliseconds since an arbitrary fixed moment; never goes back.
  virtual std::uint64_t monotonic_ms() const = 0;

  // Milliseconds since the Unix epoch; 0 when the clock reads before it.
  virtual std::uint64_t wall_ms() const = 0;
};

// The system's clocks.
std::shared_ptr<const TimeSource> real_clock();

// The system's wall clock, for code that holds no context.
std::uint64_t system_wall_ms();

}  // namespace orv
