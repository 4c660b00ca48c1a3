/*
 * Lets a WebDriver session drive the existing window instead of a new one. When a session starts,
 * on_automation_started tells it the app's name and version and connects on_create_web_view, which
 * hands out the view given to allow_automation. That view travels as a bare pointer and must
 * outlive both handlers.
 */
#include "shell/gtk/automation.h"

#include <cstdio>

#include "orv/build_settings.h"

namespace orv::gtk {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  // Zeros stand in for parts that sscanf does not find.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(build::kVersion, "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build::kProductName);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

}  // namespace orv::gtk
