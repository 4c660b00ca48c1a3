// The window's side of the core's Shell: events into the page, the native
// folder picker, opening a URL in the user's browser and a folder in the file
// manager. Callable from any thread; the work itself runs on the main thread.
// Must outlive the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "context/shell.h"

namespace orv::gtk {

// The application action a notification's click runs: it raises the window.
inline constexpr const char* kRaiseAction = "raise";
// The action of a notification's "Open folder" button.
inline constexpr const char* kOpenFolderAction = "open-folder";

class GtkShell : public Shell {
 public:
  // `picker_start_folder` is empty in the product: the picker opens where
  // the core asks. The test build sets it so a key press can answer the picker.
  GtkShell(GtkWindow* window, WebKitWebView* view, std::string picker_start_folder = {});

  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(const std::string& start_folder,
                   std::function<void(FolderAnswer)> done) override;
  // Both wait for the launch off the main thread; they refuse to run on it.
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_folder(const std::string& folder) override;
  // Sends a desktop notification through the window's application unless
  // the window has the focus (the user sees the page then).
  void notify(const UserNotice& notice) override;

  // Test builds: append each notice to `file` as a JSON line. Empty: none.
  void log_notices_to(std::string file) { notice_log_ = std::move(file); }

 private:
  static void on_window_destroyed(GtkWidget*, gpointer self);
  void show_notice(const UserNotice& notice);
  std::optional<std::string> launch_and_wait(const std::string& uri);

  // Main thread only.
  GtkWindow* window_;
  WebKitWebView* view_;
  bool closed_ = false;
  const std::string picker_start_folder_;
  std::string notice_log_;  // set before the window shows, then only read
};

}  // namespace orv::gtk
