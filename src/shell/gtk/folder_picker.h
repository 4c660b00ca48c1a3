// The native folder picker (main thread). It is modal to the window but does
// not block the main loop: other calls keep being answered while it is open.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "context/shell.h"

namespace orv::gtk {

inline constexpr const char* kPickerTitle = "Select Download Location";
inline constexpr const char* kPickerEndedError = "Dialog cancelled";

// Shows the picker; `done` gets the chosen folder, nullopt when the user
// cancelled, or "Dialog cancelled" when the picker ended without an answer.
// `start_folder` may be empty (GTK's default).
void show_folder_picker(GtkWindow* parent, const std::string& start_folder,
                        std::function<void(Shell::FolderAnswer)> done);

}  // namespace orv::gtk
