#include "shell/gtk/app_actions.h"

#include "commands/download_folder.h"
#include "shell/gtk/gtk_shell.h"

namespace orv::gtk {

namespace {

struct ActionTarget {
  GtkWindow* window;
  CoreContext ctx;
};

void forget_target(gpointer target, GClosure*) {
  delete static_cast<ActionTarget*>(target);
}

// Opening waits for the launcher, which the main thread must not do; a
// failure has no page to show it in, so it goes to the log.
void on_open_folder(GSimpleAction*, GVariant*, gpointer data) {
  const CoreContext ctx = static_cast<ActionTarget*>(data)->ctx;
  ctx.runtime->spawn_blocking([ctx] {
    Result<JsonText> opened = open_download_folder(ctx);
    if (!opened) ctx.log->warning(opened.error());
  });
}

// Closing the window ends the app the way its close button does, so the
// window's size and the queue are saved on the way out.
void on_close(GSimpleAction*, GVariant*, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<ActionTarget*>(data)->window));
}

void add_action(GtkApplication* app, const char* name, GCallback run, ActionTarget* target) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_signal_connect_data(action, "activate", run, target, forget_target, GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

void set_accelerator(GtkApplication* app, const char* action, const char* accelerator) {
  const char* accelerators[] = {accelerator, nullptr};
  gtk_application_set_accels_for_action(app, action, accelerators);
}

}  // namespace

void add_window_actions(GtkApplication* app, GtkWindow* window, const CoreContext& ctx) {
  add_action(app, kOpenFolderAction, G_CALLBACK(on_open_folder), new ActionTarget{window, ctx});
  add_action(app, "quit", G_CALLBACK(on_close), new ActionTarget{window, ctx});
  add_action(app, "close-window", G_CALLBACK(on_close), new ActionTarget{window, ctx});
  set_accelerator(app, "app.quit", "<Control>q");
  set_accelerator(app, "app.close-window", "<Control>w");
}

}  // namespace orv::gtk
