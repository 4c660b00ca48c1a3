// A log that keeps its lines ("warning: ...") for tests to read.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "runtime/log.h"

namespace orv::test {

class RecordingLog : public Log {
 public:
  void write(LogLevel level, std::string_view text) override {
    std::lock_guard hold(mutex_);
    lines_.push_back(std::string(level_word(level)) + ": " + one_line(text));
  }

  bool traces() const override { return tracing; }

  std::vector<std::string> lines() const {
    std::lock_guard hold(mutex_);
    return lines_;
  }

  bool tracing = false;  // keep debug lines too

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace orv::test
