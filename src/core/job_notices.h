// Desktop notices about a download job: its end, and each file that failed
// its last attempt. A shell wrapper reads the events the core emits, so the
// core needs no notion of notifications.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "context/shell.h"
#include "model/app_state.h"

namespace orv {

// The notice an event calls for, judged on the area as it is right after the
// event: the job's end after its last file completed or failed for good, a
// failure of its own before that; none for any other event.
std::optional<UserNotice> notice_for_event(std::string_view event, const std::string& payload,
                                           const DownloadManagerState& area);

// Forwards everything to `inner` and, after an event that calls for one,
// hands `inner` the notice. It reads the download area to judge, so the core
// must emit those events with the area unlocked (it does: after the change).
class NoticingShell : public Shell {
 public:
  NoticingShell(std::shared_ptr<Shell> inner, std::shared_ptr<AppState> state);

  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override;
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_folder(const std::string& folder) override;
  void notify(const UserNotice& notice) override;

 private:
  std::shared_ptr<Shell> inner_;
  std::shared_ptr<AppState> state_;
};

}  // namespace orv
