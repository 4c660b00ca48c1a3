#include "shell/cli/handoff.h"

#include <gio/gio.h>

#include "orv/build_settings.h"

namespace orv::cli {

namespace {

constexpr const char* kUnreachable = "another copy is running and cannot be reached";

}  // namespace

HandOff hand_off_to_running_copy(int argc, char** argv) {
  // The window owns the app's name on the session bus; the command line is
  // forwarded to it and this process ends with the status it sets.
  GApplication* app = g_application_new(build::kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    HandOff refused{false, 2, std::string(kUnreachable) + ": " + error->message};
    g_error_free(error);
    g_object_unref(app);
    return refused;
  }
  // Without a bus, or with the lock held by a copy that owns no name on it
  // (the headless host), this process is the primary itself: nobody to ask.
  if (!g_application_get_is_remote(app)) {
    g_object_unref(app);
    return {false, 2, kUnreachable};
  }
  const int status = g_application_run(app, argc, argv);
  g_object_unref(app);
  return {true, status, {}};
}

}  // namespace orv::cli
