// The editor's start-up, unchanged, plus a line protocol for the desktop tests; built only into
// this test program. Each stdin line is {"id": N, "js": "<function body>"}; the body runs in the
// page (it may await) and its result comes back as {"id": N, "ok": true, "value": ...} or
// {"id": N, "ok": false, "error": "..."}. The driver also reports {"event": "load-finished"} and
// {"event": "load-failed"}, and
// {"event": "bridge-fetch", "uri": ...} for each bridge request over the custom scheme. Lines of the page's console
// start with "CONSOLE".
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

gboolean watchForWebView(gpointer) {
  WebKitWebView* webView = findWebView();
  if (!webView) return G_SOURCE_CONTINUE;
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(webView), TRUE);
  g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect(webView, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
  g_signal_connect(webView, "resource-load-started", G_CALLBACK(onResourceLoad), nullptr);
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
  if (!command.is_object() || !command.contains("id") || !command.contains("js")) return G_SOURCE_CONTINUE;
  const long id = command["id"].get<long>();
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
  velm::applicationMain();
}
