// A clock for tests whose wall time can be stepped, as a suspend or a change
// of the system time steps it; its monotonic time runs on undisturbed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "runtime/clock.h"

namespace orv::test {

class MovableClock final : public TimeSource {
 public:
  std::uint64_t monotonic_ms() const override { return real_clock()->monotonic_ms(); }
  std::uint64_t wall_ms() const override {
    return system_wall_ms() + static_cast<std::uint64_t>(offset_ms_.load());
  }

  // Steps the wall time by `by` (negative: back) from where it is.
  void move_wall(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};

}  // namespace orv::test
