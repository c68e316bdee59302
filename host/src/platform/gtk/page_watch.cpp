/*
 * Reloads a web view's start page after its web process ends without the host asking, and tells
 * the user through one modal dialog at a time. watchPageProcess ties a heap PageWatch to the web
 * view's object data, so it is freed with the view, and connects the termination and load signals
 * to it. On each such end PageRecovery returns a step: loadAgain reloads at once, while ask waits
 * for the user's choice. Each finished load is reported back to PageRecovery as well. The dialog's
 * answer reloads through loadAgain, destroys the window, or only dismisses the notice.
 */
#include "platform/gtk/page_watch.hpp"

#include "host/page_recovery.hpp"

namespace velm {
namespace {

struct PageWatch {
  GtkWindow* window;
  WebKitWebView* webView;
  std::string startUri;
  PageRecovery recovery;
  GtkWidget* dialog = nullptr;  // the one dialog that tells of it, while it is open
};

// Used only for a reload the user chose; the automatic reload in onWebProcessTerminated calls
// webkit_web_view_load_uri directly.
void loadAgain(PageWatch& watch) {
  watch.recovery.loadingAgain();
  webkit_web_view_load_uri(watch.webView, watch.startUri.c_str());
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* watch = static_cast<PageWatch*>(data);
  // The flag lives in the dialog's object data, so it is read before the dialog is destroyed; only
  // the ask dialog sets it, and the plain notice's OK just dismisses, since its reload has already
  // started.
  const bool asked = g_object_get_data(G_OBJECT(dialog), "velm-asked") != nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!asked) return;
  // Closing the window ends the run; anything else (also Escape) loads the page again, which
  // loses nothing more: the page that was there has ended.
  if (response == GTK_RESPONSE_CLOSE) gtk_widget_destroy(GTK_WIDGET(watch->window));
  else loadAgain(*watch);
}

// The check keeps a late destroy of an earlier dialog from clearing the pointer to a newer one.
void onDialogDestroyed(GtkWidget* dialog, gpointer data) {
  auto* watch = static_cast<PageWatch*>(data);
  if (watch->dialog == dialog) watch->dialog = nullptr;
}

void tellUser(PageWatch& watch, PageRecovery::Step step) {
  // At most one notice stays open: destroying the earlier one runs onDialogDestroyed, which clears
  // watch.dialog before the new dialog is stored.
  if (watch.dialog) gtk_widget_destroy(watch.dialog);
  const bool ask = step == PageRecovery::Step::ask;
  const std::string title(kPageStoppedTitle);
  const std::string text(ask ? kPageStoppedAgainText : kPageStoppedText);
  GtkWidget* dialog = gtk_message_dialog_new(
      watch.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_WARNING,
      GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (ask) {
    // Marks this dialog as the one whose answer decides what happens; onResponse reads the mark.
    g_object_set_data(G_OBJECT(dialog), "velm-asked", GINT_TO_POINTER(1));
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kCloseLabel).c_str(), GTK_RESPONSE_CLOSE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kLoadAgainLabel).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  // &watch outlives the dialog, because the web view's data destructor disconnects these handlers
  // and destroys the dialog before deleting the watch.
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &watch);
  g_signal_connect(dialog, "destroy", G_CALLBACK(onDialogDestroyed), &watch);
  watch.dialog = dialog;
  gtk_widget_show_all(dialog);
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the host ended it itself
  auto& watch = *static_cast<PageWatch*>(data);
  const auto step = watch.recovery.pageEnded(PageRecovery::Clock::now());
  // A plain reload starts before the notice appears, so the page comes back while the user reads
  // it; on ask, nothing loads until the answer.
  if (step == PageRecovery::Step::loadAgain) webkit_web_view_load_uri(watch.webView, watch.startUri.c_str());
  tellUser(watch, step);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a completed load counts, giving recovery the time the page last came up.
  if (event == WEBKIT_LOAD_FINISHED) static_cast<PageWatch*>(data)->recovery.pageLoaded(PageRecovery::Clock::now());
}

}  // namespace

void watchPageProcess(GtkWindow* window, WebKitWebView* webView, std::string startUri) {
  auto* watch = new PageWatch{window, webView, std::move(startUri), {}, nullptr};
  g_object_set_data_full(G_OBJECT(webView), "velm-page-watch", watch, [](gpointer data) {
    auto* gone = static_cast<PageWatch*>(data);
    if (gone->dialog) {
      // Disconnected first so that destroying the dialog does not call onDialogDestroyed with the
      // watch that is being deleted.
      g_signal_handlers_disconnect_by_data(gone->dialog, gone);
      gtk_widget_destroy(gone->dialog);
    }
    delete gone;
  });
  g_signal_connect(webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), watch);
  g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), watch);
}

}  // namespace velm
