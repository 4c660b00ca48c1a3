// The window app's log: the GLib log under the program's name as its domain,
// which reaches the journal when the app runs from the desktop (and stderr
// when started from a terminal). Usable before the window exists.
#pragma once

#include "runtime/log.h"

namespace orv::gtk {

inline constexpr const char* kLogDomain = "orvelle-media-downloader";

class GlibLog : public Log {
 public:
  GlibLog();
  void write(LogLevel level, std::string_view text) override;
  bool traces() const override { return traces_; }

 private:
  const bool traces_;
};

}  // namespace orv::gtk
