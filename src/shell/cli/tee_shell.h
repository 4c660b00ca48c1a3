// A job handed over from another process runs in the window: its events go
// to the window's page as usual and to the job's watcher as well.
#pragma once

#include <memory>

#include "shell/cli/cli_shell.h"

namespace orv::cli {

class TeeShell : public Shell {
 public:
  TeeShell(std::shared_ptr<Shell> window, std::shared_ptr<CliShell> watcher)
      : window_(std::move(window)), watcher_(std::move(watcher)) {}

  void emit(std::string_view event, const JsonText& payload) override {
    window_->emit(event, payload);
    watcher_->emit(event, payload);
  }
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override {
    window_->pick_folder(start_folder, std::move(done));
  }
  std::optional<std::string> open_url(const std::string& url) override {
    return window_->open_url(url);
  }
  std::optional<std::string> open_folder(const std::string& folder) override {
    return window_->open_folder(folder);
  }
  void notify(const UserNotice& notice) override { window_->notify(notice); }
  Result<ProgramRun> run_program(const std::vector<std::string>& argv) override {
    return window_->run_program(argv);
  }

 private:
  std::shared_ptr<Shell> window_;
  std::shared_ptr<CliShell> watcher_;
};

}  // namespace orv::cli
