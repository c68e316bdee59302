// The editor's start-up, unchanged, plus a line protocol for the desktop tests; built only into
// this test program. Each stdin line is {"id": N, "js": "<function body>"}; the body runs in the
// page (it may await) and its result comes back as {"id": N, "ok": true, "value": ...} or
// {"id": N, "ok": false, "error": "..."}. A line {"id": N, "ping": true} is answered at once from
// the main loop with {"id": N, "ok": true, "value": null}. The driver also reports {"event": "load-finished"} and
// {"event": "load-failed"}, and
// {"event": "bridge-fetch", "uri": ...} for each bridge request over the custom scheme,
// {"event": "context-menu", "items": [...]} for each context menu the web view opens (its items'
// actions by name, after the host has limited them; a menu the host leaves empty never opens and
// is not reported), and {"event": "message-dialog", "title", "text", "secondary", "buttons"} for
// each message dialog of the host that shows. Lines of the page's console start with "CONSOLE".
#include <cstdio>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/application_main.hpp"

namespace {

void emit(const nlohmann::json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

WebKitWebView* findWebView() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* at = windows; at && !found; at = at->next) {
    if (!GTK_IS_BIN(at->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) emit({{"event", "load-finished"}});
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  emit({{"event", "load-failed"}, {"uri", uri}, {"error", error->message}});
  return FALSE;
}

// Bridge requests that go over the custom scheme, so a test can tell which channel carried a call.
void onResourceLoad(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && g_str_has_prefix(uri, "velm-ipc:")) emit({{"event", "bridge-fetch"}, {"uri", uri}});
}

const char* actionName(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
      return "separator";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return "open-link";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return "open-link-in-new-window";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return "download-link";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return "open-image-in-new-window";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return "download-image";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return "open-frame-in-new-window";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return "back";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return "forward";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return "stop";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return "reload";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return "delete";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "select-all";
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return "input-methods";
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return "unicode";
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return "insert-emoji";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return "inspect";
    default:
      return nullptr;
  }
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  nlohmann::json items = nlohmann::json::array();
  for (GList* at = webkit_context_menu_get_items(menu); at; at = at->next) {
    const auto action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data));
    const char* name = actionName(action);
    items.push_back(name ? std::string(name) : "action-" + std::to_string(static_cast<int>(action)));
  }
  emit({{"event", "context-menu"}, {"items", items}});
  return FALSE;
}

// Message dialogs of the host, each reported once when it shows.
gboolean watchForMessageDialogs(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next) {
    if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
    if (g_object_get_data(G_OBJECT(at->data), "velm-test-reported")) continue;
    g_object_set_data(G_OBJECT(at->data), "velm-test-reported", GINT_TO_POINTER(1));
    char* text = nullptr;
    char* secondary = nullptr;
    g_object_get(at->data, "text", &text, "secondary-text", &secondary, nullptr);
    nlohmann::json buttons = nlohmann::json::array();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the one way to list a dialog's buttons in GTK 3
        GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(at->data));
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* child = children; child; child = child->next)
      if (GTK_IS_BUTTON(child->data)) buttons.push_back(gtk_button_get_label(GTK_BUTTON(child->data)));
    g_list_free(children);
    const char* title = gtk_window_get_title(GTK_WINDOW(at->data));
    emit({{"event", "message-dialog"},
          {"title", title ? title : ""},
          {"text", text ? text : ""},
          {"secondary", secondary ? secondary : ""},
          {"buttons", buttons}});
    g_free(text);
    g_free(secondary);
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

gboolean watchForWebView(gpointer) {
  WebKitWebView* webView = findWebView();
  if (!webView) return G_SOURCE_CONTINUE;
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(webView), TRUE);
  g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(webView, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  g_signal_connect(webView, "resource-load-started", G_CALLBACK(onResourceLoad), nullptr);
  g_signal_connect(webView, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  return G_SOURCE_REMOVE;
}

void onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  const auto id = static_cast<long>(reinterpret_cast<intptr_t>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    emit({{"id", id}, {"ok", false}, {"error", error ? error->message : "no result"}});
    if (error) g_error_free(error);
    return;
  }
  nlohmann::json line{{"id", id}, {"ok", true}, {"value", nullptr}};
  if (!jsc_value_is_undefined(value)) {
    char* json = jsc_value_to_json(value, 0);
    if (json) line["value"] = nlohmann::json::parse(json, nullptr, false);
    g_free(json);
  }
  g_object_unref(value);
  emit(line);
}

gboolean onCommand(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) return G_SOURCE_REMOVE;
  char* text = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(text);
    return G_SOURCE_REMOVE;
  }
  const auto command = nlohmann::json::parse(text, text + length, nullptr, false);
  g_free(text);
  if (!command.is_object() || !command.contains("id")) return G_SOURCE_CONTINUE;
  const long id = command["id"].get<long>();
  // A ping is answered from the main loop at once: how long it takes is how long the loop is busy.
  if (command.contains("ping")) {
    emit({{"id", id}, {"ok", true}, {"value", nullptr}});
    return G_SOURCE_CONTINUE;
  }
  if (!command.contains("js")) return G_SOURCE_CONTINUE;
  WebKitWebView* webView = findWebView();
  if (!webView) {
    emit({{"id", id}, {"ok", false}, {"error", "no web view"}});
    return G_SOURCE_CONTINUE;
  }
  const std::string body = command["js"].get<std::string>();
  webkit_web_view_call_async_javascript_function(webView, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, onScriptDone,
                                                 reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onCommand, nullptr);
  g_timeout_add(5, watchForWebView, nullptr);
  g_timeout_add(50, watchForMessageDialogs, nullptr);
  velm::applicationMain();
}
