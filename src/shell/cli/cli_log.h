// The command line's log: one line an event on stderr, which reaches the
// journal when a timer runs the backup.
#pragma once

#include <mutex>

#include "runtime/log.h"

namespace orv::cli {

class CliLog : public Log {
 public:
  void write(LogLevel level, std::string_view text) override;

 private:
  std::mutex mutex_;
};

}  // namespace orv::cli
