// Opening an http(s) URL with the user's default application, or a local
// folder with the file manager (main thread).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace orv::gtk {

// nullopt when `url` is an absolute http or https URL with a host, else why
// it is refused. Nothing else is handed to the system's launcher.
std::optional<std::string> check_openable_url(const std::string& url);

// The file:// URI of an absolute local folder; refuses anything else.
Result<std::string> folder_uri(const std::string& folder);

// Launches asynchronously; `done` gets nullopt on success or the error text.
void launch_url(GtkWindow* window, const std::string& url,
                std::function<void(std::optional<std::string>)> done);

}  // namespace orv::gtk
