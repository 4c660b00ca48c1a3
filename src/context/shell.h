// What the core needs of the front end that shows it: the GTK window, the
// headless host, or a recording fake in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json_text.h"

namespace orv {

// A message for the user outside the window (a desktop notification).
struct UserNotice {
  std::string title;
  std::string body;
  // The notice offers to open the download folder (the end of a job).
  bool offers_folder = false;
  bool operator==(const UserNotice&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Sends a named event to the page. Never blocks on the page; a failure to
  // deliver is the shell's business.
  virtual void emit(std::string_view event, const JsonText& payload) = 0;

  // Opens the folder picker in `start_folder` (an existing folder, or empty
  // for the front end's own choice). `done` is called exactly once, on any
  // thread: the chosen folder, nullopt when the user cancelled, or an error
  // ("Dialog cancelled") when the picker ended without an answer.
  using FolderAnswer = Result<std::optional<std::string>>;
  virtual void pick_folder(const std::string& start_folder,
                           std::function<void(FolderAnswer)> done) = 0;

  // Opens an http(s) URL with the system's default application; returns the
  // error text on failure.
  virtual std::optional<std::string> open_url(const std::string& url) = 0;

  // Shows a local folder in the desktop's file manager; returns the error
  // text on failure. The core only hands it the download folder it keeps.
  virtual std::optional<std::string> open_folder(const std::string& folder) = 0;

  // Tells the user who may be looking elsewhere. Never blocks; a front end
  // without notifications drops it.
  virtual void notify(const UserNotice& notice) { (void)notice; }
};

}  // namespace orv
