/*
 * Writes each log entry to stderr as one prefixed line, flushed at once, under a mutex that keeps
 * threads' lines apart.
 */
#include "shell/cli/cli_log.h"

#include <cstdio>
#include <string>

#include "shell/cli/cli_main.h"

namespace orv::cli {

void CliLog::write(LogLevel level, std::string_view text) {
  const std::string line =
      std::string(kProgram) + ": " + std::string(level_word(level)) + ": " + one_line(text) + "\n";
  std::lock_guard hold(mutex_);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace orv::cli
