// Where a backup's progress goes: a bar redrawn in place on a terminal, or
// plain lines (one a finished or failed file) for a log or a pipe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "shell/cli/progress_text.h"

namespace orv::cli {

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void file_done(const std::string& name) = 0;
  virtual void file_failed(const std::string& name, const std::string& error) = 0;
  // The figures now; a display may skip some to keep its pace.
  virtual void update(const ProgressFigures& figures, std::uint64_t now_ms) = 0;
  // The job has ended: the closing line.
  virtual void finish(const ProgressFigures& figures) = 0;
};

// A bar on `out` when it is a terminal, else plain lines.
std::unique_ptr<ProgressDisplay> display_for(std::FILE* out);

}  // namespace orv::cli
