/*
 * Opens GTK's native folder chooser and turns its response into a FolderAnswer: a path, an empty
 * optional or an error. The callback waits in a heap-allocated PickerRun that serves as the
 * signal's data; the response handler frees it together with the dialog, so nothing else has to
 * keep track of an open picker.
 */
#include "shell/gtk/folder_picker.h"

#include <optional>
#include <utility>

namespace orv::gtk {

namespace {

struct PickerRun {
  std::function<void(Shell::FolderAnswer)> done;
};

// A folder name that is not UTF-8 cannot travel as JSON text; it is shown
// with replacement characters, as paths are elsewhere.
std::string path_text(const gchar* filename) {
  if (g_utf8_validate(filename, -1, nullptr)) return filename;
  gchar* shown = g_filename_display_name(filename);
  std::string text(shown);
  g_free(shown);
  return text;
}

Shell::FolderAnswer answer_of(GtkFileChooser* chooser, gint response) {
  switch (response) {
    case GTK_RESPONSE_ACCEPT: {
      gchar* filename = gtk_file_chooser_get_filename(chooser);
      if (filename == nullptr) return fail(kPickerEndedError);  // not a local folder
      std::string path = path_text(filename);
      g_free(filename);
      return std::optional<std::string>(std::move(path));
    }
    case GTK_RESPONSE_CANCEL:
    case GTK_RESPONSE_DELETE_EVENT:
      // An empty optional is a success without a folder, which callers can tell apart from the
      // failure below.
      return std::optional<std::string>();
    default:
      return fail(kPickerEndedError);
  }
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<PickerRun*>(data);
  // The selection is read from the dialog, so this has to come before the unref.
  Shell::FolderAnswer answer = answer_of(GTK_FILE_CHOOSER(dialog), response);
  g_object_unref(dialog);
  // The callback is moved out and its holder deleted first, so nothing is left to release if
  // `done` opens another picker.
  auto done = std::move(run->done);
  delete run;
  done(std::move(answer));
}

}  // namespace

void show_folder_picker(GtkWindow* parent, const std::string& start_folder,
                        std::function<void(Shell::FolderAnswer)> done) {
  // A native dialog is not a widget owned by its parent: this reference keeps it alive until
  // on_response drops it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      kPickerTitle, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!start_folder.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PickerRun{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace orv::gtk
