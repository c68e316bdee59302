#include "platform/gtk/save_dialog.hpp"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "platform/gtk/main_thread.hpp"

namespace velm {
namespace {

// One dialog from opening to answer; lives on the main thread until `finish`.
struct DialogRun {
  SaveDialogOptions options;
  std::optional<std::string> extension;
  GtkWindow* owner = nullptr;
  GtkFileChooserNative* chooser = nullptr;
  SaveDialogPresenter::Answered answered;
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const char* path) {
  struct stat st {};
  return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the dialog opens when the proposed name has no folder: left to GTK, that would be the
// process's working directory (a checkout, under `make run`), not a place users keep files.
std::string startFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return isFolder(documents) ? documents : g_get_home_dir();
}

std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void finish(DialogRun* run, std::optional<std::string> path) {
  g_object_unref(run->chooser);
  run->answered(std::move(path));
  delete run;
}

void onChooserResponse(GtkNativeDialog* dialog, gint response, gpointer data);

void connectChooser(DialogRun* run) { g_signal_connect(run->chooser, "response", G_CALLBACK(onChooserResponse), run); }

// The name the user typed may still get the default extension, so the question before replacing
// a file is asked here, about the name that will really be written.
void askBeforeReplacing(DialogRun* run, std::string path) {
  const std::string name = fileName(path);
  GtkWidget* question =
      gtk_message_dialog_new(run->owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "“%s” already exists. Replace it?", name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                           "Replacing it overwrites what it holds now.");
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(question), "Replace file");

  struct Pending {
    DialogRun* run;
    std::string path;
  };
  auto* pending = new Pending{run, std::move(path)};
  g_signal_connect(question, "response", G_CALLBACK(+[](GtkDialog* self, gint answer, gpointer data) {
                     std::unique_ptr<Pending> held(static_cast<Pending*>(data));
                     gtk_widget_destroy(GTK_WIDGET(self));
                     if (answer == GTK_RESPONSE_ACCEPT) {
                       finish(held->run, std::move(held->path));
                       return;
                     }
                     // Back to the file dialog, as it was, for another name.
                     gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(held->run->chooser),
                                                       fileName(held->path).c_str());
                     gtk_native_dialog_show(GTK_NATIVE_DIALOG(held->run->chooser));
                   }),
                   pending);
  gtk_widget_show(question);
}

void onChooserResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  if (response != GTK_RESPONSE_ACCEPT) {
    finish(run, std::nullopt);
    return;
  }
  gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (chosen == nullptr) {
    finish(run, std::nullopt);
    return;
  }
  std::string path = withDefaultExtension(chosen, run->extension);
  g_free(chosen);
  if (exists(path)) {
    askBeforeReplacing(run, std::move(path));
    return;
  }
  finish(run, std::move(path));
}

void open(DialogRun* run) {
  const SaveDialogOptions& options = run->options;
  run->chooser = gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr, run->owner,
                                             GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(run->chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(run->chooser), TRUE);
  // Asked in askBeforeReplacing instead, once the extension is settled.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  if (options.canCreateDirectories) gtk_file_chooser_set_create_folders(chooser, *options.canCreateDirectories);

  const auto location = saveDialogLocation(options.defaultPath);
  gtk_file_chooser_set_current_folder(chooser, location.folder ? location.folder->c_str() : startFolder().c_str());
  if (location.fileName) gtk_file_chooser_set_current_name(chooser, location.fileName->c_str());

  for (const auto& filter : options.filters) {
    GtkFileFilter* choice = gtk_file_filter_new();
    gtk_file_filter_set_name(choice, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(choice, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, choice);
  }

  connectChooser(run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(run->chooser));
}

}  // namespace

GtkSaveDialog::GtkSaveDialog(WindowFinder findWindow) : findWindow_(std::move(findWindow)) {}

void GtkSaveDialog::present(const std::string& windowLabel, const SaveDialogOptions& options, Answered answered) {
  auto* run = new DialogRun;
  run->options = options;
  run->extension = defaultExtension(options);
  run->answered = std::move(answered);
  // Opened on the main loop; the request's worker goes back to the pool at once and the answer
  // follows from `finish` when the dialog closes.
  postToMainThread([run, windowLabel, this] {
    run->owner = findWindow_ ? findWindow_(windowLabel) : nullptr;
    open(run);
  });
}

}  // namespace velm
