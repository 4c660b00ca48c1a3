/*
 * Gives the core its way to the window, the page and the desktop by passing GTK work to the main
 * thread. Events, the folder picker and notices are handed over with no result to wait for, while
 * opening a URL or folder blocks the calling thread until the launch reports back. The closed flag
 * is set when the window is destroyed and tested inside the handed-over work, so work queued
 * before the closing still notices it.
 */
#include "shell/gtk/gtk_shell.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "shell/gtk/desktop_notice.h"
#include "shell/gtk/event_delivery.h"
#include "shell/gtk/folder_picker.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/url_opener.h"

namespace orv::gtk {

namespace {

// A launch hands the URL to another program and returns; this only bounds a
// wedged launcher.
constexpr auto kOpenUrlTimeout = std::chrono::seconds(30);

}  // namespace

GtkShell::GtkShell(GtkWindow* window, WebKitWebView* view, std::string picker_start_folder)
    : window_(window), view_(view), picker_start_folder_(std::move(picker_start_folder)) {
  // The handler gets a raw pointer, so the shell must still exist when the window is destroyed.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);
}

void GtkShell::on_window_destroyed(GtkWidget*, gpointer self) {
  static_cast<GtkShell*>(self)->closed_ = true;
}

// The name and payload are copied into the closure, since the caller's view and reference may be
// gone by the time it runs.
void GtkShell::emit(std::string_view event, const JsonText& payload) {
  run_on_main([this, name = std::string(event), text = payload.text] {
    if (!closed_) deliver_event(view_, name, text);
  });
}

void GtkShell::pick_folder(const std::string& start_folder,
                           std::function<void(FolderAnswer)> done) {
  // A start folder given at construction overrides the one the caller asks for.
  std::string start = picker_start_folder_.empty() ? start_folder : picker_start_folder_;
  run_on_main([this, start = std::move(start), done = std::move(done)]() mutable {
    if (closed_) {
      done(fail(kPickerEndedError));
      return;
    }
    show_folder_picker(window_, start, std::move(done));
  });
}

void GtkShell::notify(const UserNotice& notice) {
  run_on_main([this, notice] {
    if (!closed_) show_notice(notice);
  });
}

// A focused window suppresses the desktop notice, but the log still records it, with focused true
// and shown false. Both are false when the window is unfocused and the notice could not be sent.
void GtkShell::show_notice(const UserNotice& notice) {
  const bool focused = gtk_window_is_active(window_);
  bool shown = false;
  if (!focused) {
    shown = send_desktop_notice(gtk_window_get_application(window_), notice,
                                std::string("app.") + kRaiseAction,
                                std::string("app.") + kOpenFolderAction);
  }
  if (!notice_log_.empty()) log_notice(notice_log_, notice, focused, shown);
}

// The returned text is the reason for failure; nullopt means the launch succeeded.
std::optional<std::string> GtkShell::open_url(const std::string& url) {
  if (auto refused = check_openable_url(url)) return refused;
  return launch_and_wait(url);
}

std::optional<std::string> GtkShell::open_folder(const std::string& folder) {
  Result<std::string> uri = folder_uri(folder);
  if (!uri) return uri.error();
  return launch_and_wait(*uri);
}

std::optional<std::string> GtkShell::launch_and_wait(const std::string& url) {
  // The launch itself runs on the main thread, so waiting there would block the very work being
  // waited for until the timeout.
  if (on_main_thread()) return "cannot wait for the launch on the main thread";
  // Shared because the callback can outlast this call: after a timeout the late result still has a
  // promise to land in, and is then dropped.
  auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = outcome->get_future();
  run_on_main([this, url, outcome] {
    if (closed_) {
      outcome->set_value("the window is closed");
      return;
    }
    launch_url(window_, url, [outcome](std::optional<std::string> error) {
      outcome->set_value(std::move(error));
    });
  });
  // Running out of time ends only the wait; the launch is not cancelled and may still succeed.
  if (answer.wait_for(kOpenUrlTimeout) != std::future_status::ready) {
    return "the launch did not finish";
  }
  return answer.get();
}

}  // namespace orv::gtk
