// Desktop notifications through the GtkApplication (main thread).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "context/shell.h"

namespace orv::gtk {

// Sends `notice` under one id, so a newer notice replaces the older one;
// clicking it runs `action` ("app.<name>"), and its "Open folder" button,
// when the notice offers the folder, `folder_action`. False when the
// application has no session bus to send it on.
bool send_desktop_notice(GtkApplication* app, const UserNotice& notice, const std::string& action,
                         const std::string& folder_action);

// Appends {"body","focused","offersFolder","shown","title"} as one JSON line
// to `file`.
void log_notice(const std::string& file, const UserNotice& notice, bool focused, bool shown);

}  // namespace orv::gtk
