/*
 * Carries a window's size and maximized flag from one run to the next through a GLib key file.
 * keep_window_size loads the stored size, applies it to the window and gives the signal handlers
 * one heap copy. The handlers refresh that copy while the window is on screen, and the destroy
 * handler writes it out. That copy is the state the handlers share, and its life is tied to the
 * destroy connection.
 */
#include "shell/gtk/window_size.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace orv::gtk {

namespace {

constexpr const char* kFolder = "orvelle-downloader";
constexpr const char* kGroup = "window";

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;

// The integer at `key`, or nullopt-like -1 when missing or malformed.
int integer_at(GKeyFile* keys, const char* key) {
  GError* error = nullptr;
  const int value = g_key_file_get_integer(keys, kGroup, key, &error);
  // GLib returns 0 on failure as well, so the error, not the value, tells a stored 0 from a
  // missing key.
  if (error == nullptr) return value;
  g_error_free(error);
  return -1;
}

// The size as the window last had it on screen: once the window is gone GTK
// only knows the size it was asked for.
gboolean note_size(GtkWidget* widget, GdkEvent*, gpointer kept) {
  auto& size = *static_cast<WindowSize*>(kept);
  GtkWindow* window = GTK_WINDOW(widget);
  size.maximized = gtk_window_is_maximized(window) != FALSE;
  // A maximized window keeps the size to return to.
  if (!size.maximized) gtk_window_get_size(window, &size.width, &size.height);
  // FALSE lets the event travel on to GTK's own handling.
  return FALSE;
}

void save_on_destroy(GtkWidget*, gpointer kept) {
  save_window_size(window_size_file(), *static_cast<WindowSize*>(kept));
}

void forget_size(gpointer kept, GClosure*) {
  delete static_cast<WindowSize*>(kept);
}

}  // namespace

std::string window_size_file() {
  gchar* path = g_build_filename(g_get_user_config_dir(), kFolder, "window.ini", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

WindowSize load_window_size(const std::string& file, WindowSize fallback, WindowSize minimum) {
  KeyFile keys(g_key_file_new(), g_key_file_unref);
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return fallback;
  }
  const int width = integer_at(keys.get(), "width");
  const int height = integer_at(keys.get(), "height");
  // One bad dimension drops the whole entry, the maximized flag included.
  if (width <= 0 || height <= 0) return fallback;
  const bool maximized = g_key_file_get_boolean(keys.get(), kGroup, "maximized", nullptr);
  // Each side is raised on its own: 500x900 with a minimum of 800x600 becomes 800x900.
  return {std::max(width, minimum.width), std::max(height, minimum.height), maximized != FALSE};
}

void save_window_size(const std::string& file, const WindowSize& size) {
  gchar* folder = g_path_get_dirname(file.c_str());
  // The result is not looked at, because a folder that cannot be made surfaces as the save error
  // below.
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  KeyFile keys(g_key_file_new(), g_key_file_unref);
  g_key_file_set_integer(keys.get(), kGroup, "width", size.width);
  g_key_file_set_integer(keys.get(), kGroup, "height", size.height);
  g_key_file_set_boolean(keys.get(), kGroup, "maximized", size.maximized);
  GError* error = nullptr;
  if (!g_key_file_save_to_file(keys.get(), file.c_str(), &error)) {
    std::fprintf(stderr, "cannot keep the window's size in %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
  }
}

void keep_window_size(GtkWindow* window, WindowSize fallback, WindowSize minimum) {
  const WindowSize size = load_window_size(window_size_file(), fallback, minimum);
  gtk_window_set_default_size(window, size.width, size.height);
  if (size.maximized) gtk_window_maximize(window);
  auto* kept = new WindowSize(size);
  g_signal_connect(window, "configure-event", G_CALLBACK(note_size), kept);
  g_signal_connect(window, "window-state-event", G_CALLBACK(note_size), kept);
  // Only this connection owns `kept`: forget_size runs when its closure is released, after the
  // save. Disconnecting it early would leave the two handlers above with a dangling pointer.
  g_signal_connect_data(window, "destroy", G_CALLBACK(save_on_destroy), kept, forget_size,
                        GConnectFlags(0));
}

}  // namespace orv::gtk
