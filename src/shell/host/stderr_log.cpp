/*
 * Joins the program name, level word and text, then sends them in one write.
 */
#include "shell/host/stderr_log.h"

#include <string>

namespace orv::host {

void StderrLog::write(LogLevel level, std::string_view text) {
  err_.write("orvelle-core-host: " + std::string(level_word(level)) + ": " + one_line(text));
}

}  // namespace orv::host
