// The headless host's shell: events become output lines, the folder picker
// answers "no folder", and opening a URL or a folder prints it instead of
// launching a program.
#pragma once

#include "context/shell.h"
#include "shell/host/line_writer.h"

namespace orv::host {

class HostShell : public Shell {
 public:
  explicit HostShell(LineWriter& out) : out_(out) {}

  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_folder(const std::string& folder) override;

 private:
  LineWriter& out_;
};

}  // namespace orv::host
