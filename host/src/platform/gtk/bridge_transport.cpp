#include "platform/gtk/bridge_transport.hpp"

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <libsoup/soup.h>

#include "context/configuration.hpp"
#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"
#include "host/bridge_channel.hpp"
#include "platform/gtk/bridge_filter_protocol.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/scheme_response.hpp"
#include "platform/soup/bridge_request.hpp"

namespace velm {
namespace {

constexpr const char* kSenderKey = "velm-bridge-sender";
constexpr const char* kWebViewKey = "velm-bridge-web-view";
constexpr const char* kHeadFunctionKey = "velm-bridge-channel-head";

// What the host knows of a web view: its labels, and the address it shows now.
std::optional<BridgeSender> senderOf(WebKitWebView* webView) {
  if (!webView) return std::nullopt;
  const auto* labels = static_cast<const BridgeSender*>(g_object_get_data(G_OBJECT(webView), kSenderKey));
  if (!labels) return std::nullopt;
  BridgeSender sender = *labels;
  const char* uri = webkit_web_view_get_uri(webView);
  sender.pageUrl = uri ? uri : "";
  return sender;
}

// A request with the wrong key is finished at once, so that WebKit lets go of it and its body;
// the page learns only that it failed, as a load error that is the same for every wrong key.
void refuseOverScheme(WebKitURISchemeRequest* request) {
  const std::string text(kRefusedRequestText);
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The head of a channel message, taken from at most kChannelHeadLimit characters of its text:
// a message of any size costs no more than that before its key has been checked. The engine
// slices the string; the rest of it is never copied out.
std::optional<ChannelHead> channelHeadOf(JSCValue* message) {
  JSCContext* context = jsc_value_get_context(message);
  auto* front = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), kHeadFunctionKey));
  if (!front) {
    front = jsc_context_evaluate(context, "(text, limit) => [text.slice(0, limit), text.length > limit]", -1);
    if (!front || !jsc_value_is_function(front)) {
      if (front) g_object_unref(front);
      return std::nullopt;
    }
    g_object_set_data_full(G_OBJECT(context), kHeadFunctionKey, front, g_object_unref);
  }
  JSCValue* parts =
      jsc_value_function_call(front, JSC_TYPE_VALUE, message, G_TYPE_UINT, guint{kChannelHeadLimit}, G_TYPE_NONE);
  if (!parts) return std::nullopt;
  JSCValue* textPart = jsc_value_object_get_property_at_index(parts, 0);
  JSCValue* cutPart = jsc_value_object_get_property_at_index(parts, 1);
  char* text = jsc_value_is_string(textPart) ? jsc_value_to_string(textPart) : nullptr;
  const bool cut = jsc_value_to_boolean(cutPart);
  std::optional<ChannelHead> head = text ? readChannelHead(text, cut) : std::nullopt;
  g_free(text);
  g_object_unref(cutPart);
  g_object_unref(textPart);
  g_object_unref(parts);
  return head;
}

// A raw body left in WebKit's stream, read on the worker that runs the operation.
class SchemeBodyStream final : public BodyStream {
public:
  explicit SchemeBodyStream(GInputStream* stream) : stream_(stream) {}  // takes the reference
  ~SchemeBodyStream() override { g_object_unref(stream_); }
  SchemeBodyStream(const SchemeBodyStream&) = delete;
  SchemeBodyStream& operator=(const SchemeBodyStream&) = delete;

  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    gsize got = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all(stream_, into.data(), into.size(), &got, nullptr, &error)) {
      Failure failure{error ? error->message : "unknown error"};
      if (error) g_error_free(error);
      return failure;
    }
    return std::size_t{got};
  }

private:
  GInputStream* stream_;
};

void answerOverScheme(WebKitURISchemeRequest* request, const BridgeHttpAnswer& http) {
  finishSchemeRequest(request, http.status, http.headers,
                      std::vector<std::uint8_t>(http.body.begin(), http.body.end()));
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* transport = static_cast<BridgeTransport*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    answerOverScheme(request, bridgePreflightAnswer());
    return;
  }
  WebKitWebView* webView = webkit_uri_scheme_request_get_web_view(request);
  auto sender = senderOf(webView);
  if (!sender) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "unknown sender");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }

  const char* path = webkit_uri_scheme_request_get_path(request);
  auto bridgeRequest = std::make_shared<BridgeRequest>(
      bridgeRequestFrom(path ? path : "", std::move(*sender), webkit_uri_scheme_request_get_http_headers(request)));
  // The key from the headers decides before the body is touched: a request with the wrong one
  // is refused at once and its body is never read.
  if (!transport->dispatcher().admitsKey(*bridgeRequest)) {
    refuseOverScheme(request);
    return;
  }
  g_object_ref(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Raw bytes stay in their stream for the operation to take in chunks (the file write streams
  // them to disk); JSON is read whole, as it must be parsed whole.
  const bool raw = bridgeRequest->contentType == "application/octet-stream";
  if (raw && body) {
    bridgeRequest->bodyStream = std::make_shared<SchemeBodyStream>(body);
    body = nullptr;
  }

  g_object_ref(webView);
  transport->workers().post([transport, request, webView, body, bridgeRequest] {
    // The whole body, or the reason it could not be read; a partial body is never handed on.
    Result<void> read;
    if (body) {
      SchemeBodyStream stream(body);
      read = readBodyStream(stream, bridgeRequest->body);
      if (!read) bridgeRequest->body.clear();
    }
    // Sent from the main loop, whenever the answer comes: at once, or when a dialog closes.
    auto reply = [request, webView, bridgeRequest](std::optional<BridgeAnswer> answer) {
      bridgeRequest->bodyStream.reset();  // what an operation left unread goes with the request
      postToMainThread([request, webView, answer = std::move(answer)] {
        if (answer) answerOverScheme(request, toHttpAnswer(*answer));
        else refuseOverScheme(request);
        g_object_unref(request);
        g_object_unref(webView);
      });
    };
    if (!read) reply(transport->dispatcher().refuse(*bridgeRequest, read.error()));
    else transport->dispatcher().dispatch(*bridgeRequest, std::move(reply));
  });
}

// The message channel carries {command, key, headers, payload} as JSON text; the payload is the
// request body (bytes as a list of numbers) and the reply is {answer, value}. The key is read from
// the front of the text on the main loop; only a message with the right one is taken whole, and
// parsed on a worker. `reply` is called once, on the main loop: with true and the reply's JSON, or
// with false and the error text.
using ChannelReply = std::function<void(bool ok, const std::string& text)>;
void takeChannelMessage(BridgeTransport& transport, WebKitWebView* webView, std::optional<ChannelHead> head,
                        const std::function<std::string()>& wholeText, const ChannelReply& reply) {
  auto sender = senderOf(webView);
  if (!sender || !head) return reply(false, std::string(kMalformedMessageText));

  auto bridgeRequest = std::make_shared<BridgeRequest>();
  bridgeRequest->sender = std::move(*sender);
  bridgeRequest->command = std::move(head->command);
  bridgeRequest->key = std::move(head->key);
  if (!transport.dispatcher().admitsKey(*bridgeRequest)) return reply(false, std::string(kRefusedRequestText));
  auto text = std::make_shared<std::string>(wholeText());

  g_object_ref(webView);
  transport.workers().post([&transport, reply, webView, bridgeRequest, text]() mutable {
    auto answered = [reply, webView](std::optional<BridgeAnswer> answer, bool malformed) {
      postToMainThread([reply, webView, answer = std::move(answer), malformed] {
        if (answer)
          reply(true,
                std::string("{\"answer\":\"") + (answer->ok ? "ok" : "error") + "\",\"value\":" + answer->json + "}");
        else reply(false, std::string(malformed ? kMalformedMessageText : kRefusedRequestText));
        g_object_unref(webView);
      });
    };
    auto channel = parseChannelMessage(*text);
    text.reset();
    if (!channel) return answered(std::nullopt, true);
    // The whole message decides what runs; its key is checked again with the rest.
    bridgeRequest->command = std::move(channel->command);
    bridgeRequest->key = std::move(channel->key);
    fillChannelRequest(*channel, *bridgeRequest);
    channel.reset();
    transport.dispatcher().dispatch(
        *bridgeRequest, [answered](std::optional<BridgeAnswer> answer) { answered(std::move(answer), false); });
  });
}

// A message posted to the content manager's handler, when the web process has no filter.
gboolean onChannelMessage(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
  auto* webView = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(content), kWebViewKey));
  auto head = jsc_value_is_string(message) ? channelHeadOf(message) : std::nullopt;
  JSCContext* jsContext = jsc_value_get_context(message);
  g_object_ref(jsContext);
  webkit_script_message_reply_ref(reply);
  takeChannelMessage(
      *static_cast<BridgeTransport*>(data), webView, std::move(head),
      [message] {
        char* whole = jsc_value_to_string(message);
        std::string text(whole ? whole : "");
        g_free(whole);
        return text;
      },
      [reply, jsContext](bool ok, const std::string& text) {
        if (ok) {
          JSCValue* value = jsc_value_new_from_json(jsContext, text.c_str());
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
        } else {
          webkit_script_message_reply_return_error_message(reply, text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(jsContext);
      });
  return TRUE;
}

// A message that the web process's filter handed on: its text whole, the key already seen there
// and read again here from its front.
void onFilteredChannelMessage(BridgeTransport& transport, WebKitWebView* webView, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  std::string_view text;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    gsize length = 0;
    const char* chars = g_variant_get_string(parameters, &length);
    text = std::string_view(chars, length);
  }
  auto head = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                  ? readChannelHead(text.substr(0, kChannelHeadLimit), text.size() > kChannelHeadLimit)
                  : std::nullopt;
  g_object_ref(message);
  takeChannelMessage(
      transport, webView, std::move(head), [text] { return std::string(text); },
      [message](bool ok, const std::string& answer) {
        webkit_user_message_send_reply(
            message,
            webkit_user_message_new(kBridgeChannelMessage, g_variant_new(kBridgeChannelReplyType, ok, answer.c_str())));
        g_object_unref(message);
      });
}

// What the web process's filter sends: a channel message to take, or a refusal to note as one of
// the host's own.
gboolean onFilterMessage(WebKitWebView* webView, WebKitUserMessage* message, gpointer data) {
  auto& transport = *static_cast<BridgeTransport*>(data);
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kBridgeChannelMessage) == 0) {
    onFilteredChannelMessage(transport, webView, message);
    return TRUE;
  }
  if (g_strcmp0(name, kBridgeFilterMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  auto sender = senderOf(webView);
  if (!sender || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kBridgeFilterMessageType)))
    return TRUE;
  const char* named = nullptr;
  gboolean isPath = FALSE;
  g_variant_get(parameters, "(&sb)", &named, &isPath);
  BridgeRequest request;
  if (isPath) {
    request = bridgeRequestFrom(named, std::move(*sender), nullptr);
  } else {
    request.sender = std::move(*sender);
    request.command = named;
  }
  transport.dispatcher().admitsKey(request);  // it carries no key, so this notes the refusal
  return TRUE;
}

}  // namespace

BridgeTransport::BridgeTransport(std::shared_ptr<const BridgeDispatcher> dispatcher, WorkerPool& workers)
    : dispatcher_(std::move(dispatcher)), workers_(workers) {}

void BridgeTransport::registerScheme(WebKitWebContext* webContext) {
  const std::string name(kBridgeScheme);
  webkit_web_context_register_uri_scheme(webContext, name.c_str(), onSchemeRequest, this, nullptr);
}

void BridgeTransport::attachWebView(WebKitWebView* webView, WebKitUserContentManager* content,
                                    const std::string& windowLabel, const std::string& webviewLabel) {
  g_object_set_data_full(G_OBJECT(webView), kSenderKey, new BridgeSender{windowLabel, webviewLabel, {}},
                         [](gpointer data) { delete static_cast<BridgeSender*>(data); });
  g_signal_connect(webView, "user-message-received", G_CALLBACK(onFilterMessage), this);
  // With the filter no handler of this process takes what the page posts: a message without the
  // key never leaves the web process, however large.
  if (filtered_) return;
  g_object_set_data(G_OBJECT(content), kWebViewKey, webView);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannelName, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageChannelName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onChannelMessage), this);
}

}  // namespace velm
