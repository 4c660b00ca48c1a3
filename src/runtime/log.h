// Where the core reports what the user never sees: a save that failed, a
// file that could not be read and was kept aside, an exception a task ended
// with, a client that could not be configured. The headless host writes it
// to stderr, the window app to the GLib log (and so to the journal), tests
// record it. A report never carries a session id, password or key.
//
// Debug lines trace each transfer's requests for a bug report; they are kept
// only when ORVELLE_DEBUG=1 is set (the window app also honours GLib's
// G_MESSAGES_DEBUG), and callers ask `traces()` before building one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orv {

enum class LogLevel { debug, warning, error };

// "debug", "warning", "error": the word a line starts with.
std::string_view level_word(LogLevel level);

class Log {
 public:
  virtual ~Log() = default;

  // One event, written as one line (a sink passes `text` through one_line).
  // Callable from any thread; never blocks for long.
  virtual void write(LogLevel level, std::string_view text) = 0;

  // Whether debug lines are kept.
  virtual bool traces() const { return false; }

  void debug(std::string_view text) {
    if (traces()) write(LogLevel::debug, text);
  }
  void warning(std::string_view text) { write(LogLevel::warning, text); }
  void error(std::string_view text) { write(LogLevel::error, text); }
};

// Whether the user asked for debug lines (ORVELLE_DEBUG=1).
bool debug_requested();

// A log that drops everything, for contexts nobody reads.
std::shared_ptr<Log> silent_log();

// `text` with control characters (a line break in a file name) shown as
// "?", so one event stays one line.
std::string one_line(std::string_view text);

}  // namespace orv
