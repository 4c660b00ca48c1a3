/*
 * Supplies the shared log that discards its input, the level words and the clean-up that keeps an
 * event on one line.
 */
#include "runtime/log.h"

namespace orv {
namespace {

class SilentLog : public Log {
 public:
  void write(LogLevel, std::string_view) override {}
};

}  // namespace

std::string_view level_word(LogLevel level) {
  return level == LogLevel::error ? "error" : "warning";
}

std::shared_ptr<Log> silent_log() {
  static const std::shared_ptr<Log> log = std::make_shared<SilentLog>();
  return log;
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace orv
