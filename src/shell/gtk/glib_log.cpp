#include "shell/gtk/glib_log.h"

#include <glib.h>

#include <string>

namespace orv::gtk {

namespace {

// G_LOG_LEVEL_ERROR would abort the process: an error the core caught and
// went on from is a critical message. Debug lines asked for with
// ORVELLE_DEBUG are messages, which GLib never drops.
GLogLevelFlags flags_of(LogLevel level, bool requested) {
  switch (level) {
    case LogLevel::debug:
      return requested ? G_LOG_LEVEL_MESSAGE : G_LOG_LEVEL_DEBUG;
    case LogLevel::warning:
      return G_LOG_LEVEL_WARNING;
    case LogLevel::error:
      break;
  }
  return G_LOG_LEVEL_CRITICAL;
}

}  // namespace

GlibLog::GlibLog()
    : traces_(debug_requested() ||
              !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kLogDomain)) {}

void GlibLog::write(LogLevel level, std::string_view text) {
  const std::string line = (level == LogLevel::debug ? "debug: " : "") + one_line(text);
  g_log(kLogDomain, flags_of(level, debug_requested()), "%s", line.c_str());
}

}  // namespace orv::gtk
