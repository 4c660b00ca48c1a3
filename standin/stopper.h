// Lets stalls and drips sleep without holding up the server's shutdown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv::standin {

class Stopper {
 public:
  // Sleeps for `delay`; false when the server began stopping meanwhile.
  bool sleep_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [this] { return stopping_; });
  }
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
};

}  // namespace orv::standin
