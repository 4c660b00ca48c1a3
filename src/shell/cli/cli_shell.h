// The command line's shell: it keeps the events for the run loop to read,
// has no folder picker or browser, and sends notices to the desktop when a
// session bus is there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "context/shell.h"

namespace orv::cli {

struct CliEvent {
  std::string name;
  std::string payload;
};

class CliShell : public Shell {
 public:
  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_folder(const std::string& folder) override;
  void notify(const UserNotice& notice) override;

  // The events since the last call, waiting up to `wait` for a first one.
  std::vector<CliEvent> take_events(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<CliEvent> events_;
};

}  // namespace orv::cli
