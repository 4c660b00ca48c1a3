// What the queue does once a transfer's task ends. The processor that started
// the transfer acts on it, so a transfer never starts the queue itself.
//
//   NextStep next = download_file(ctx, item, generation);
//   // next.start_next: a slot is free now; next.wake_after: moments a held
//   // item (a retry, a busy host) may start
#pragma once

#include <chrono>
#include <vector>

namespace orv {

struct NextStep {
  bool start_next = false;
  std::vector<std::chrono::milliseconds> wake_after;

  void add(const NextStep& other) {
    start_next = start_next || other.start_next;
    wake_after.insert(wake_after.end(), other.wake_after.begin(), other.wake_after.end());
  }
};

}  // namespace orv
