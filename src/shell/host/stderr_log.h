// The headless host's log: one line on stderr per event, after the program's
// name and the level ("orvelle-core-host: warning: ..."). Stdout stays the
// answers' and events' own.
#pragma once

#include "runtime/log.h"
#include "shell/host/line_writer.h"

namespace orv::host {

class StderrLog : public Log {
 public:
  explicit StderrLog(LineWriter& err) : err_(err), traces_(debug_requested()) {}

  void write(LogLevel level, std::string_view text) override;
  bool traces() const override { return traces_; }

 private:
  LineWriter& err_;
  const bool traces_;
};

}  // namespace orv::host
