/*
 * Queues the events it is given under a mutex and hands them over in batches to a reader that
 * waits for them. Requests that need a window are answered at once with nothing chosen or an error
 * text.
 */
#include "shell/cli/cli_shell.h"

#include "shell/cli/bus_notice.h"

namespace orv::cli {

void CliShell::emit(std::string_view event, const JsonText& payload) {
  {
    // The lock ends before the notify, so the woken reader does not block on it.
    std::lock_guard hold(mutex_);
    events_.push_back({std::string(event), payload.text});
  }
  arrived_.notify_one();
}

void CliShell::pick_folder(const std::string&, std::function<void(FolderAnswer)> done) {
  done(std::optional<std::string>{});
}

std::optional<std::string> CliShell::open_url(const std::string&) {
  return "there is no window to open it from";
}

std::optional<std::string> CliShell::open_folder(const std::string&) {
  return "there is no window to open it from";
}

void CliShell::notify(const UserNotice& notice) {
  send_bus_notice(notice);
}

std::vector<CliEvent> CliShell::take_events(std::chrono::milliseconds wait) {
  std::unique_lock hold(mutex_);
  arrived_.wait_for(hold, wait, [this] { return !events_.empty(); });
  std::vector<CliEvent> taken;
  // The swap empties the queue under the lock, so no event is handed out twice; a timeout gives an
  // empty list.
  taken.swap(events_);
  return taken;
}

}  // namespace orv::cli
