#include "platform/windows/webview2/bridge_transport.hpp"

#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/configuration.hpp"
#include "context/percent_decoding.hpp"
#include "context/text.hpp"
#include "context/wide_text.hpp"
#include "host/bridge_answer.hpp"
#include "host/bridge_body.hpp"
#include "host/bridge_channel.hpp"
#include "platform/windows/webview2/environment_options.hpp"
#include "platform/windows/webview2/resource_exchange.hpp"
#include "platform/windows/webview2/web_origin.hpp"

namespace velm::webview2 {
namespace {

std::string pageAddress(ICoreWebView2* webView) {
  LPWSTR source = nullptr;
  if (FAILED(webView->get_Source(&source))) return {};
  return narrow(takeCoTaskString(source));
}

void answerOverScheme(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                      const BridgeHttpAnswer& http) {
  const std::vector<std::uint8_t> body(http.body.begin(), http.body.end());
  if (auto response = makeResponse(environment, http.status, http.headers, body)) args->put_Response(response.get());
}

// A request with the wrong key is answered at once, without a deferral and without its body being
// read, so the runtime lets go of both. The answer names no origin, so the page's fetch fails as
// one that got no answer, the same for every wrong key.
void refuseOverScheme(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args) {
  answerOverScheme(environment, args, BridgeHttpAnswer{403, {}, {}});
}

// A channel answer as the page's bridge script matches it: {id, answer, value}.
std::wstring channelAnswer(const nlohmann::json& id, bool ok, const std::string& valueJson) {
  return widen("{\"id\":" + id.dump() + ",\"answer\":\"" + (ok ? "ok" : "error") + "\",\"value\":" + valueJson + "}");
}

// The page's id for an answer, or null when it gave none that names one.
nlohmann::json answerId(const nlohmann::json& id) { return id.is_number_integer() || id.is_string() ? id : nullptr; }

}  // namespace

std::string bridgeCommandOf(std::string_view uri) {
  std::string_view sent = uri.substr(0, uri.find_first_of("?#"));
  if (sent.substr(0, kBridgeOrigin.size()) == kBridgeOrigin) sent.remove_prefix(kBridgeOrigin.size());
  if (!sent.empty() && sent.front() == '/') sent.remove_prefix(1);
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = sent.find('%'); at != std::string_view::npos; at = sent.find('%', at + 1)) {
    if (at + 2 >= sent.size() || !hex(sent[at + 1]) || !hex(sent[at + 2])) return {};
    if (sent[at + 1] == '0' && sent[at + 2] == '0') return {};
  }
  return percentDecode(sent);
}

BridgeTransport::BridgeTransport(std::shared_ptr<const BridgeDispatcher> dispatcher, WorkerPool& workers, UiQueue& ui,
                                 std::string windowLabel, std::string webviewLabel)
    : dispatcher_(std::move(dispatcher)),
      workers_(workers),
      ui_(ui),
      windowLabel_(std::move(windowLabel)),
      webviewLabel_(std::move(webviewLabel)) {}

void BridgeTransport::attach(ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2> webView) {
  environment_ = std::move(environment);
  webView_ = std::move(webView);
}

BridgeSender BridgeTransport::senderFor(const std::string& pageUrl) const {
  return BridgeSender{windowLabel_, webviewLabel_, senderPageUrl(pageUrl)};
}

void BridgeTransport::serveSchemeRequest(ICoreWebView2WebResourceRequestedEventArgs* args,
                                         ICoreWebView2WebResourceRequest* request, const std::string& uri) {
  LPWSTR method = nullptr;
  request->get_Method(&method);
  if (equalsIgnoringAsciiCase(narrow(takeCoTaskString(method)), "OPTIONS")) {
    answerOverScheme(environment_.get(), args, bridgePreflightAnswer(kPageOrigin));
    return;
  }

  // Every request here comes from the web view's one page: frames of other origins never load
  // (the navigation guard), so the page's address is the sender's.
  auto bridgeRequest = std::make_shared<BridgeRequest>();
  bridgeRequest->command = bridgeCommandOf(uri);
  bridgeRequest->sender = senderFor(pageAddress(webView_.get()));
  bridgeRequest->headers = requestHeaders(request);
  bridgeRequest->key = requestHeader(*bridgeRequest, kInvokeKeyHeader).value_or("");
  const auto contentType = requestHeader(*bridgeRequest, "content-type");
  bridgeRequest->contentType = mediaTypeOf(contentType ? contentType->c_str() : nullptr);

  // The key from the headers decides before the body is touched.
  if (!dispatcher_->admitsKey(*bridgeRequest)) {
    refuseOverScheme(environment_.get(), args);
    return;
  }
  ComRef<ICoreWebView2Deferral> deferral;
  args->GetDeferral(deferral.put());
  // The body is read here, where the web view's stream lives; the operation runs on a worker.
  ComRef<IStream> content;
  request->get_Content(content.put());
  auto body = readWholeStream(content.get());
  if (body) bridgeRequest->body = std::move(*body);

  ComRef<ICoreWebView2WebResourceRequestedEventArgs> held(args);
  const std::string unread = body ? std::string() : body.error();
  workers_.post([this, held, deferral, bridgeRequest, unread] {
    auto reply = [this, held, deferral](std::optional<BridgeAnswer> answer) {
      ui_.post([this, held, deferral, answer = std::move(answer)] {
        if (answer) answerOverScheme(environment_.get(), held.get(), toHttpAnswer(*answer, kPageOrigin));
        else refuseOverScheme(environment_.get(), held.get());
        if (deferral) deferral->Complete();
      });
    };
    if (!unread.empty()) reply(dispatcher_->refuse(*bridgeRequest, unread));
    else dispatcher_->dispatch(*bridgeRequest, std::move(reply));
  });
}

// A message is {id, command, key, headers, payload} as JSON text; the payload is the request body
// (bytes as a list of numbers) and the answer, posted back to the page, is {id, answer, value}.
// Its head (id, command, key) is read on this thread from at most kChannelHeadLimit characters;
// only a message with the right key is read whole, on a worker.
void BridgeTransport::serveChannelMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  const std::string pageUrl = narrow(takeCoTaskString(source));
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) {
    CoTaskMemFree(text);
    return;  // no text, no id to answer to: the page's bridge never sends such a message
  }
  // The runtime's copy of the text, held (not copied again) until a worker has read it.
  std::shared_ptr<wchar_t> whole(text, CoTaskMemFree);
  const std::wstring_view all(whole.get());
  auto head = readChannelHead(narrow(all.substr(0, kChannelHeadLimit)), all.size() > kChannelHeadLimit);
  if (!head) return;
  const nlohmann::json headId = answerId(head->id);

  auto bridgeRequest = std::make_shared<BridgeRequest>();
  bridgeRequest->sender = senderFor(pageUrl);
  bridgeRequest->command = std::move(head->command);
  bridgeRequest->key = std::move(head->key);
  if (!dispatcher_->admitsKey(*bridgeRequest)) {
    if (!headId.is_null())
      webView_->PostWebMessageAsJson(channelAnswer(headId, false, bridgeError(kRefusedRequestText).json).c_str());
    return;
  }

  workers_.post([this, whole, bridgeRequest, headId, page = page_]() mutable {
    auto channel = parseChannelMessage(narrow(whole.get()));
    whole.reset();
    const nlohmann::json id = channel ? answerId(channel->fields.value("id", headId)) : headId;
    const auto post = [this, id, page](bool ok, std::string valueJson) {
      if (id.is_null()) return;
      ui_.post([this, page, message = channelAnswer(id, ok, valueJson)] {
        if (page == page_ && webView_) webView_->PostWebMessageAsJson(message.c_str());
      });
    };
    if (!channel) return post(false, bridgeError(kMalformedMessageText).json);
    // The whole message decides what runs; its key is checked again with the rest.
    bridgeRequest->command = std::move(channel->command);
    bridgeRequest->key = std::move(channel->key);
    fillChannelRequest(*channel, *bridgeRequest);
    channel.reset();
    dispatcher_->dispatch(*bridgeRequest, [post](std::optional<BridgeAnswer> answer) {
      if (answer) post(answer->ok, answer->json);
      else post(false, bridgeError(kRefusedRequestText).json);
    });
  });
}

}  // namespace velm::webview2
