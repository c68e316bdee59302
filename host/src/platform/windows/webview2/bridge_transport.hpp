#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/bridge_dispatch.hpp"
#include "host/worker_pool.hpp"
#include "platform/windows/webview2/com.hpp"
#include "platform/windows/webview2/ui_queue.hpp"

namespace velm::webview2 {

// Carries bridge requests from the web view to the dispatcher and the answers back: requests of
// the bridge's custom scheme as WebResourceRequested delivers them, and messages of the web view's
// message channel. The sender is always what the host knows of the web view (its labels, the
// address of its page or of the document that posted), never what the page put in the request.
// Lives on the window's thread; the operations run on the workers.
class BridgeTransport {
public:
  BridgeTransport(std::shared_ptr<const BridgeDispatcher> dispatcher, WorkerPool& workers, UiQueue& ui,
                  std::string windowLabel, std::string webviewLabel);

  // The web view whose requests come now, and its environment, which makes the responses.
  void attach(ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2> webView);
  // The page is loaded afresh: answers to the one before are not posted to the new one.
  void pageReplaced() { ++page_; }

  // A request to the bridge origin.
  void serveSchemeRequest(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                          const std::string& uri);
  void serveChannelMessage(ICoreWebView2WebMessageReceivedEventArgs* args);

private:
  BridgeSender senderFor(const std::string& pageUrl) const;

  std::shared_ptr<const BridgeDispatcher> dispatcher_;
  WorkerPool& workers_;
  UiQueue& ui_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2> webView_;
  std::string windowLabel_;
  std::string webviewLabel_;
  std::uint64_t page_ = 0;
};

// The command that a bridge URL names: the path after the bridge origin, percent-decoded once,
// without its leading "/". Empty for a malformed escape or an escaped NUL, which name no command.
std::string bridgeCommandOf(std::string_view uri);

}  // namespace velm::webview2
