// Writes whole lines to an output stream from any thread, one at a time.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace orv::host {

class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}

  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

}  // namespace orv::host
