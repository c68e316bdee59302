#include "platform/windows/webview2/bridge_transport.hpp"

#include <cctype>
#include <optional>
#include <utility>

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
                                 ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2> webView,
                                 std::string windowLabel, std::string webviewLabel)
    : dispatcher_(std::move(dispatcher)),
      workers_(workers),
      ui_(ui),
      environment_(std::move(environment)),
      webView_(std::move(webView)),
      windowLabel_(std::move(windowLabel)),
      webviewLabel_(std::move(webviewLabel)) {}

BridgeSender BridgeTransport::senderFor(const std::string& pageUrl) const {
  return BridgeSender{windowLabel_, webviewLabel_, senderPageUrl(pageUrl)};
}

void BridgeTransport::keepUnanswered(ComRef<ICoreWebView2Deferral> deferral) {
  if (deferral) unanswered_.push_back(std::move(deferral));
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

  ComRef<ICoreWebView2Deferral> deferral;
  args->GetDeferral(deferral.put());
  // The key from the headers decides before the body is touched.
  if (!dispatcher_->admitsKey(*bridgeRequest)) {
    keepUnanswered(std::move(deferral));
    return;
  }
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
        if (!answer) {
          keepUnanswered(deferral);
          return;
        }
        answerOverScheme(environment_.get(), held.get(), toHttpAnswer(*answer, kPageOrigin));
        if (deferral) deferral->Complete();
      });
    };
    if (!unread.empty()) reply(dispatcher_->refuse(*bridgeRequest, unread));
    else dispatcher_->dispatch(*bridgeRequest, std::move(reply));
  });
}

// A message is {id, command, key, headers, payload} as JSON text; the payload is the request body
// (bytes as a list of numbers) and the answer, posted back to the page, is {id, answer, value}.
void BridgeTransport::serveChannelMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  args->get_Source(&source);
  const std::string pageUrl = narrow(takeCoTaskString(source));
  LPWSTR text = nullptr;
  const bool isText = SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text;
  auto channel = isText ? parseChannelMessage(narrow(takeCoTaskString(text))) : std::nullopt;
  if (!channel) return;  // no id to answer to: the page's bridge never sends such a message

  nlohmann::json id = channel->fields.value("id", nlohmann::json());
  if (!id.is_number_integer() && !id.is_string()) id = nullptr;
  auto bridgeRequest = std::make_shared<BridgeRequest>();
  bridgeRequest->sender = senderFor(pageUrl);
  bridgeRequest->command = std::move(channel->command);
  bridgeRequest->key = std::move(channel->key);
  // The key first: a message with the wrong one stays unanswered before its payload is touched.
  if (!dispatcher_->admitsKey(*bridgeRequest)) return;
  fillChannelRequest(*channel, *bridgeRequest);

  workers_.post([this, bridgeRequest, id] {
    dispatcher_->dispatch(*bridgeRequest, [this, id](std::optional<BridgeAnswer> answer) {
      if (!answer) return;
      std::string json = "{\"id\":" + id.dump() + ",\"answer\":\"" + (answer->ok ? "ok" : "error") +
                         "\",\"value\":" + answer->json + "}";
      ui_.post([this, json = std::move(json)] { webView_->PostWebMessageAsJson(widen(json).c_str()); });
    });
  });
}

}  // namespace velm::webview2
