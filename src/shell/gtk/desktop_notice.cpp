/*
 * Sends a notice to the desktop as a GNotification, or appends it to a file as a line of JSON. The
 * two functions share no state; the caller decides which to use and passes the sending result on
 * to the log.
 */
#include "shell/gtk/desktop_notice.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace orv::gtk {

namespace {

constexpr const char* kNoticeId = "download-job";

}  // namespace

// True means the notification was handed to GLib, not that the desktop displayed it.
bool send_desktop_notice(GtkApplication* app, const UserNotice& notice, const std::string& action,
                         const std::string& folder_action) {
  // Without a bus GLib has nowhere to send it, and would complain.
  if (app == nullptr || g_application_get_dbus_connection(G_APPLICATION(app)) == nullptr) {
    return false;
  }
  GNotification* note = g_notification_new(notice.title.c_str());
  if (!notice.body.empty()) g_notification_set_body(note, notice.body.c_str());
  g_notification_set_default_action(note, action.c_str());
  if (notice.offers_folder) g_notification_add_button(note, "Open folder", folder_action.c_str());
  g_application_send_notification(G_APPLICATION(app), kNoticeId, note);
  g_object_unref(note);
  return true;
}

// The file is opened and closed on each call, so the line is written out on return. A line break
// inside the body is escaped by dump, which keeps one record on one line.
void log_notice(const std::string& file, const UserNotice& notice, bool focused, bool shown) {
  std::ofstream out(file, std::ios::app);
  out << nlohmann::json{{"title", notice.title},
                        {"body", notice.body},
                        {"offersFolder", notice.offers_folder},
                        {"focused", focused},
                        {"shown", shown}}
             .dump()
      << '\n';
}

}  // namespace orv::gtk
