// The window's side of the core's Shell: events into the page, the native
// folder picker, and opening a URL in the user's browser. Callable from any
// thread; the work itself runs on the main thread. Must outlive the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "state/shell.h"

namespace orv::gtk {

class GtkShell : public Shell {
 public:
  // `picker_start_folder` is empty in the product: the picker opens where
  // GTK chooses. The test build sets it so a key press can answer the picker.
  GtkShell(GtkWindow* window, WebKitWebView* view, std::string picker_start_folder = {});

  void emit(std::string_view event, const JsonText& payload) override;
  void pick_folder(std::function<void(FolderAnswer)> done) override;
  // Waits for the launch off the main thread; refuses to run on it.
  std::optional<std::string> open_url(const std::string& url) override;

 private:
  static void on_window_destroyed(GtkWidget*, gpointer self);

  // Main thread only.
  GtkWindow* window_;
  WebKitWebView* view_;
  bool closed_ = false;
  const std::string picker_start_folder_;
};

}  // namespace orv::gtk
