// Loaded by WebKit into the web process. A request to the bridge's scheme leaves the web process
// only when the bridge script announced it with the per-run key; any other is cancelled here. The
// engine copies a request's body into the UI process on its main loop before a handler of the host
// can look at the key, so a page posting hundreds of megabytes with a wrong key would otherwise hold
// the window that long. The engine shows no headers of such requests here, so the key cannot be
// read from the request itself: the bridge script hands it over with the address, through a
// function that only the top frame's window holds and that the script takes away before any page
// script runs. The message channel is the filter's too: what the page posts there is refused here
// unless the front of its text holds the key, and only then goes on to the host whole. The host
// checks the key of every request and message again; this only keeps such traffic away from it.
// Each refusal is reported to the host, which notes it as a refusal of its own.
#include <cstring>
#include <map>
#include <string>

#include <webkit2/webkit-web-extension.h>

#include "host/bridge_body.hpp"
#include "host/bridge_channel.hpp"
#include "platform/gtk/bridge_filter_protocol.hpp"

namespace {

struct FilterState {
  WebKitWebExtension* extension;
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

// `named` is the request's path or the message's command; bounded, as the page chose it.
void reportRefused(WebKitWebPage* page, std::string named, bool isPath) {
  if (named.size() > velm::kBridgeFilterPathLimit) named.resize(velm::kBridgeFilterPathLimit);
  // A message's text must be UTF-8; a character cut in two above becomes a replacement character.
  char* text = g_utf8_make_valid(named.c_str(), static_cast<gssize>(named.size()));
  WebKitUserMessage* message =
      webkit_user_message_new(velm::kBridgeFilterMessage, g_variant_new(velm::kBridgeFilterMessageType, text, isPath));
  g_free(text);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

void reportCancelled(WebKitWebPage* page, const char* uri) {
  // The host reads the command from the path.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  reportRefused(page, std::move(path), true);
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

// The page's side of the channel, set up in every frame before its first script: postMessage(text)
// hands the text to `send` with a function that cuts the text's front, and settles its promise
// from what `send` calls back with. Built from the engine's own functions as they are before any
// page script could change them; a page that changes them later only harms its own messages.
constexpr const char* kChannelSetup = R"((send) => {
  'use strict';
  const slice = String.prototype.slice;
  const apply = Reflect.apply;
  const parse = JSON.parse;
  const WhenDone = Promise;
  const Failure = Error;
  const front = (text, limit) => [apply(slice, text, [0, limit]), text.length > limit];
  const postMessage = (message) => new WhenDone((resolve, reject) => {
    send(message, front, (ok, text) => (ok ? resolve(parse(text)) : reject(new Failure(text))));
  });
  const freeze = Object.freeze;
  return freeze({ __proto__: null, messageHandlers: freeze({ __proto__: null,
    [NAME]: freeze({ __proto__: null, postMessage }) }) });
})";

void settle(JSCValue* settler, bool ok, const char* text) {
  JSCValue* result = jsc_value_function_call(settler, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, text, G_TYPE_NONE);
  if (result) g_object_unref(result);
}

void settle(JSCValue* settler, bool ok, std::string_view text) { settle(settler, ok, std::string(text).c_str()); }

// The head of a message, from at most kChannelHeadLimit characters of its text.
std::optional<velm::ChannelHead> headOf(JSCValue* message, JSCValue* front) {
  JSCValue* parts =
      jsc_value_function_call(front, JSC_TYPE_VALUE, message, G_TYPE_UINT, guint{velm::kChannelHeadLimit}, G_TYPE_NONE);
  if (!parts || !jsc_value_is_array(parts)) {
    if (parts) g_object_unref(parts);
    return std::nullopt;
  }
  JSCValue* textPart = jsc_value_object_get_property_at_index(parts, 0);
  JSCValue* cutPart = jsc_value_object_get_property_at_index(parts, 1);
  char* text = jsc_value_is_string(textPart) ? jsc_value_to_string(textPart) : nullptr;
  std::optional<velm::ChannelHead> head =
      text ? velm::readChannelHead(text, jsc_value_to_boolean(cutPart)) : std::nullopt;
  g_free(text);
  g_object_unref(cutPart);
  g_object_unref(textPart);
  g_object_unref(parts);
  return head;
}

void onChannelReply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* settler = static_cast<JSCValue*>(data);
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  GVariant* values = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (values && g_variant_is_of_type(values, G_VARIANT_TYPE(velm::kBridgeChannelReplyType))) {
    gboolean ok = FALSE;
    const char* text = nullptr;
    g_variant_get(values, "(b&s)", &ok, &text);
    settle(settler, ok, text);
  } else {
    // No answer came (the web view went away): as a refused message, nothing to learn from.
    settle(settler, false, velm::kRefusedRequestText);
  }
  if (reply) g_object_unref(reply);
  g_object_unref(settler);
}

// send(message, front, settle) for the page with this id.
void sendOverChannel(JSCValue* message, JSCValue* front, JSCValue* settler, gpointer pageId) {
  WebKitWebPage* page = webkit_web_extension_get_page(state->extension, GPOINTER_TO_SIZE(pageId));
  if (!page || !jsc_value_is_function(settler)) return;
  const auto head =
      jsc_value_is_string(message) && jsc_value_is_function(front) ? headOf(message, front) : std::nullopt;
  if (!head) return settle(settler, false, velm::kMalformedMessageText);
  if (!isKey(head->key.c_str())) {
    reportRefused(page, head->command, false);
    return settle(settler, false, velm::kRefusedRequestText);
  }
  // Only now is the whole text taken, to go to the host as it is. Text that is no UTF-8 is no
  // JSON either, as the host would find.
  char* text = jsc_value_to_string(message);
  if (!text || !g_utf8_validate(text, -1, nullptr)) {
    g_free(text);
    return settle(settler, false, velm::kMalformedMessageText);
  }
  WebKitUserMessage* whole = webkit_user_message_new(velm::kBridgeChannelMessage, g_variant_new_take_string(text));
  webkit_web_page_send_message_to_view(page, whole, nullptr, onChannelReply, g_object_ref(settler));
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const gpointer pageId = GSIZE_TO_POINTER(webkit_web_page_get_id(page));

  std::string setupText(kChannelSetup);
  setupText.replace(setupText.find("NAME"), 4, std::string("'") + velm::kMessageChannelName + "'");
  JSCValue* setup = jsc_context_evaluate(context, setupText.c_str(), -1);
  JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(sendOverChannel), pageId, nullptr, G_TYPE_NONE,
                                          3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* channel = setup ? jsc_value_function_call(setup, JSC_TYPE_VALUE, send, G_TYPE_NONE) : nullptr;
  if (channel) {
    JSCValue* global = jsc_context_get_global_object(context);
    jsc_value_object_define_property_data(global, "webkit", JSC_VALUE_PROPERTY_CONFIGURABLE, channel);
    g_object_unref(global);
    g_object_unref(channel);
  }
  g_object_unref(send);
  if (setup) g_object_unref(setup);

  // The bridge script runs in the top frame only; no other frame gets the function.
  if (webkit_frame_is_main_frame(frame)) {
    JSCValue* function = jsc_value_new_function(context, nullptr, G_CALLBACK(announce), pageId, nullptr, G_TYPE_BOOLEAN,
                                                2, G_TYPE_STRING, G_TYPE_STRING);
    jsc_context_set_value(context, velm::kBridgeFilterAnnounceName, function);
    g_object_unref(function);
  }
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
  state = new FilterState{extension, scheme, key, {}};
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                   nullptr);
}
