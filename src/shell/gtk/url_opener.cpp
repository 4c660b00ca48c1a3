/*
 * Vets an http(s) URL, turns a folder path into a file URI, and starts the default application for
 * a URI without blocking. The steps are separate: launch_url passes on its URI unchecked, so
 * check_openable_url or folder_uri has to come first. The outcome arrives later through
 * on_launched.
 */
#include "shell/gtk/url_opener.h"

#include <utility>

namespace orv::gtk {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

// Owns the heap copy of the callback made in launch_url and deletes it after its single call. The
// message is copied into `outcome` before the GError that holds it is cleared.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<Done*>(data);
  GError* error = nullptr;
  std::optional<std::string> outcome;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    outcome = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
  }
  (*done)(std::move(outcome));
  delete done;
}

}  // namespace

std::optional<std::string> check_openable_url(const std::string& url) {
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (parsed == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    return why;
  }
  // Scheme and host belong to `parsed`, so what is needed from them is taken before the unref.
  std::string scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool has_host = host != nullptr && *host != '\0';
  g_uri_unref(parsed);
  if (g_ascii_strcasecmp(scheme.c_str(), "http") != 0 &&
      g_ascii_strcasecmp(scheme.c_str(), "https") != 0) {
    return "unsupported URL scheme: " + scheme;
  }
  // Covers both a URI with no authority part (null host) and one with an empty host.
  if (!has_host) return "the URL has no host";
  return std::nullopt;
}

Result<std::string> folder_uri(const std::string& folder) {
  if (!g_path_is_absolute(folder.c_str())) return fail("not an absolute folder: " + folder);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    return fail(why);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

void launch_url(GtkWindow* window, const std::string& url, Done done) {
  GdkAppLaunchContext* context =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window)));
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                          on_launched, new Done(std::move(done)));
  g_object_unref(context);
}

}  // namespace orv::gtk
