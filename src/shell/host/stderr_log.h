// The headless host's log: one line on stderr per event, after the program's
// name and the level ("orvelle-core-host: warning: ..."). Stdout stays the
// answers' and events' own.
#pragma once

#include "runtime/log.h"
#include "shell/host/line_writer.h"

namespace orv::host {

class StderrLog : public Log {
 public:
  explicit StderrLog(LineWriter& err) : err_(err) {}

  void write(LogLevel level, std::string_view text) override;

 private:
  LineWriter& err_;
};

}  // namespace orv::host
