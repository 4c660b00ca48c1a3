/*
 * Gives monotonic and wall time in whole milliseconds, through one shared object or, for wall
 * time, a plain function.
 */
#include "runtime/clock.h"

#include <chrono>

namespace orv {
namespace {

template <class Duration>
std::uint64_t whole_ms(Duration since) {
  // A negative count would wrap to a huge unsigned value, so it becomes 0.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

class SystemClock final : public TimeSource {
 public:
  std::uint64_t monotonic_ms() const override {
    return whole_ms(std::chrono::steady_clock::now().time_since_epoch());
  }
  std::uint64_t wall_ms() const override { return system_wall_ms(); }
};

}  // namespace

std::shared_ptr<const TimeSource> real_clock() {
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

std::uint64_t system_wall_ms() {
  return whole_ms(std::chrono::system_clock::now().time_since_epoch());
}

}  // namespace orv
