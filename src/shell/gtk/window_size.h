// The window's size between runs: a small key file in the user's config
// folder, read before the window shows and written when it closes.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace orv::gtk {

struct WindowSize {
  int width;
  int height;
  bool maximized = false;
  bool operator==(const WindowSize&) const = default;
};

// $XDG_CONFIG_HOME/orvelle-downloader/window.ini
std::string window_size_file();

// The size kept in `file`, no smaller than `minimum`; `fallback` when the
// file is missing or unreadable.
WindowSize load_window_size(const std::string& file, WindowSize fallback, WindowSize minimum);

// Writes the size; a failure only costs the next run its size.
void save_window_size(const std::string& file, const WindowSize& size);

// Sizes `window` from the file, and writes its size back when it closes.
void keep_window_size(GtkWindow* window, WindowSize fallback, WindowSize minimum);

}  // namespace orv::gtk
