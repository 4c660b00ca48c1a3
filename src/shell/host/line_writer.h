// Writes whole lines to an output stream from any thread, one at a time,
// until it is closed.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace orv::host {

class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}

  void write(std::string_view line) { write({line}); }

  // One line from pieces, so a large answer is never copied into a line.
  void write(std::initializer_list<std::string_view> pieces) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  // Lets a line being written finish and drops every later one, so a process
  // that ends while other threads still write leaves only whole lines.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool closed_ = false;
};

}  // namespace orv::host
