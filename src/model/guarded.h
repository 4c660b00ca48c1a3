// A value with its own mutex, reachable only inside with(). Keeping every
// access inside a lambda makes it impossible to hold the lock across a
// request or a task start by accident, and makes nesting visible in review.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace orv {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class F>
  auto with(F&& f) -> std::invoke_result_t<F, T&> {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

  template <class F>
  auto with(F&& f) const -> std::invoke_result_t<F, const T&> {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

  // A copy taken under the lock.
  T snapshot() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace orv
