/*
 * Holds the small helpers around the Log interface: level words, the debug switch, a shared log
 * that drops everything, and the cleaning of text to one line.
 */
#include "runtime/log.h"

#include <cstdlib>
#include <string_view>

namespace orv {
namespace {

class SilentLog : public Log {
 public:
  void write(LogLevel, std::string_view) override {}
};

}  // namespace

std::string_view level_word(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      break;
  }
  return "error";
}

bool debug_requested() {
  const char* value = std::getenv("ORVELLE_DEBUG");
  // Only exactly "1" counts; "true" or an empty value leaves debug lines off.
  return value != nullptr && std::string_view(value) == "1";
}

std::shared_ptr<Log> silent_log() {
  static const std::shared_ptr<Log> log = std::make_shared<SilentLog>();
  return log;
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and turn
    // into "?". "a\nb" becomes "a?b".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace orv
