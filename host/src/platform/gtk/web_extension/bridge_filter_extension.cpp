// Loaded by WebKit into the web process. A request to the bridge's scheme leaves the web process
// only when the bridge script announced it with the per-run key; any other is cancelled here. The
// engine copies a request's body into the UI process on its main loop before a handler of the host
// can look at the key, so a page posting hundreds of megabytes with a wrong key would otherwise hold
// the window that long. The engine shows no headers of such requests here, so the key cannot be
// read from the request itself: the bridge script hands it over with the address, through a
// function that only the top frame's window holds and that the script takes away before any page
// script runs. The host checks the key of every request again; this only keeps such traffic away
// from it. Each cancelled request is reported to the host, which notes it as a refusal of its own.
#include <cstring>
#include <map>
#include <string>

#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/bridge_filter_protocol.hpp"

namespace {

struct FilterState {
  std::string scheme;  // without the colon
  std::string key;
  // Announced requests not yet sent, by page and address.
  std::map<std::pair<guint64, std::string>, unsigned> announced;
};

FilterState* state = nullptr;  // for the web process's life; only its main thread uses it

// Compared in full whatever the texts hold, so the time taken says nothing about the key.
bool isKey(const char* sent) {
  if (!sent) return false;
  const std::string& key = state->key;
  const std::size_t length = std::strlen(sent);
  unsigned differ = length == key.size() ? 0 : 1;
  for (std::size_t at = 0; at < key.size(); ++at)
    differ |= static_cast<unsigned char>(key[at]) ^ static_cast<unsigned char>(at < length ? sent[at] : 0);
  return differ == 0;
}

bool isBridgeRequest(const char* uri) {
  return uri && g_ascii_strncasecmp(uri, state->scheme.c_str(), state->scheme.size()) == 0 &&
         uri[state->scheme.size()] == ':';
}

// announce(key, address): the next request of this page to `address` may leave.
gboolean announce(const char* key, const char* address, gpointer pageId) {
  if (!isKey(key) || !isBridgeRequest(address)) return FALSE;
  ++state->announced[{static_cast<guint64>(GPOINTER_TO_SIZE(pageId)), address}];
  return TRUE;
}

void reportCancelled(WebKitWebPage* page, const char* uri) {
  // The command as the host reads it, from the path; bounded, as the page chose it.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  if (path.size() > velm::kBridgeFilterPathLimit) path.resize(velm::kBridgeFilterPathLimit);
  WebKitUserMessage* message = webkit_user_message_new(velm::kBridgeFilterMessage, g_variant_new_string(path.c_str()));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!isBridgeRequest(uri)) return FALSE;
  const auto found = state->announced.find({webkit_web_page_get_id(page), uri});
  if (found != state->announced.end()) {
    if (--found->second == 0) state->announced.erase(found);
    return FALSE;
  }
  reportCancelled(page, uri);
  return TRUE;  // not sent: the page sees a failed load
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  // The bridge script runs in the top frame only; no other frame gets the function.
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* function = jsc_value_new_function(context, nullptr, G_CALLBACK(announce),
                                              GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_BOOLEAN,
                                              2, G_TYPE_STRING, G_TYPE_STRING);
  jsc_context_set_value(context, velm::kBridgeFilterAnnounceName, function);
  g_object_unref(function);
  g_object_unref(context);
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* data) {
  auto* values = const_cast<GVariant*>(data);
  if (!values || !g_variant_is_of_type(values, G_VARIANT_TYPE(velm::kBridgeFilterSettingsType))) return;
  const char* scheme = nullptr;
  const char* key = nullptr;
  g_variant_get(values, "(&s&s)", &scheme, &key);
  state = new FilterState{scheme, key, {}};
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
