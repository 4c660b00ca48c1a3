/*
 * Assembles the top-level window around a web view that has its own context and content manager.
 * The asset scheme, automation and navigation rules are all set up before the window is handed
 * back, so they are in force before the caller loads a page.
 */
#include "shell/gtk/main_window.h"

#include <string>

#include "orv/build_settings.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/resources.h"
#include "shell/gtk/window_size.h"

namespace orv::gtk {

namespace {

// Finds the logo only once register_resources has run. A missing or unreadable image leaves the
// window without this icon and does not stop it from opening.
void set_window_icon(GtkWindow* window) {
  GdkPixbuf* icon = gdk_pixbuf_new_from_resource(
      (std::string(kPageResourcePrefix) + "/logo.png").c_str(), nullptr);
  if (icon == nullptr) return;
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

// These properties can be set only while the view is being constructed, hence g_object_new with
// all three instead of setters afterwards.
WebKitWebView* build_view(WebKitWebContext* context, WebKitUserContentManager* content,
                          bool automation) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "user-content-manager", content,
                                      "is-controlled-by-automation", automation, nullptr));
}

}  // namespace

MainWindow build_main_window(EnableAutomation enable_automation) {
  bool automation = enable_automation != nullptr;
  WebKitWebContext* context = webkit_web_context_new();
  register_asset_scheme(context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = build_view(context, content, automation);
  g_object_unref(content);  // the view holds it
  if (automation) enable_automation(context, view);
  keep_navigation_in_app(view);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window), kWindowLabel);
  gtk_window_set_role(window, kWindowLabel);
  gtk_window_set_title(window, build::kProductName);
  // The minimum is requested on the view, not the window, so 900 x 740 applies to the page area
  // itself.
  gtk_widget_set_size_request(GTK_WIDGET(view), kMinWidth, kMinHeight);
  keep_window_size(window, {kWindowWidth, kWindowHeight}, {kMinWidth, kMinHeight});
  set_window_icon(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The view asks to close when a WebDriver session ends; so does the app.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  // These pointers carry no references for the caller: destroying the window takes the view with
  // it, and the content manager lives as long as the view.
  return {window, view, content};
}

}  // namespace orv::gtk
