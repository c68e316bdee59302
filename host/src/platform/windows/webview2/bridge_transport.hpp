#pragma once

#include <memory>
#include <string>
#include <vector>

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
                  ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2> webView, std::string windowLabel,
                  std::string webviewLabel);

  // A request to the bridge origin.
  void serveSchemeRequest(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                          const std::string& uri);
  void serveChannelMessage(ICoreWebView2WebMessageReceivedEventArgs* args);

private:
  BridgeSender senderFor(const std::string& pageUrl) const;
  // A request with the wrong key stays unanswered: its deferral is held, never completed, until
  // the web view goes, so the page's call neither resolves nor fails.
  void keepUnanswered(ComRef<ICoreWebView2Deferral> deferral);

  std::shared_ptr<const BridgeDispatcher> dispatcher_;
  WorkerPool& workers_;
  UiQueue& ui_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2> webView_;
  std::string windowLabel_;
  std::string webviewLabel_;
  std::vector<ComRef<ICoreWebView2Deferral>> unanswered_;
};

// The command that a bridge URL names: the path after the bridge origin, percent-decoded once,
// without its leading "/". Empty for a malformed escape or an escaped NUL, which name no command.
std::string bridgeCommandOf(std::string_view uri);

}  // namespace velm::webview2
