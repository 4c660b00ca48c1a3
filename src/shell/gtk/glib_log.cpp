#include "shell/gtk/glib_log.h"

#include <glib.h>

#include <string>

namespace orv::gtk {

// G_LOG_LEVEL_ERROR would abort the process: an error the core caught and
// went on from is a critical message.
void GlibLog::write(LogLevel level, std::string_view text) {
  const GLogLevelFlags flags =
      level == LogLevel::error ? G_LOG_LEVEL_CRITICAL : G_LOG_LEVEL_WARNING;
  g_log(kLogDomain, flags, "%s", one_line(text).c_str());
}

}  // namespace orv::gtk
