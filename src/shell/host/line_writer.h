// Writes whole lines to an output stream from any thread, one at a time.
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
    for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

}  // namespace orv::host
