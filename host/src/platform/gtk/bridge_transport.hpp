#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "host/bridge_dispatch.hpp"
#include "host/worker_pool.hpp"

namespace velm {

inline constexpr const char* kMessageChannelName = "velmBridge";

// Carries bridge requests from the web view to the dispatcher and the answers back, over the
// bridge's custom scheme and over the web view's message channel. The sender of a request is
// always taken from the web view it arrived through, never from what the page put in it.
class BridgeTransport {
public:
  BridgeTransport(std::shared_ptr<const BridgeDispatcher> dispatcher, WorkerPool& workers);

  void registerScheme(WebKitWebContext* webContext);
  // Names the web view as a sender and opens the message channel of its content manager.
  void attachWebView(WebKitWebView* webView, WebKitUserContentManager* content, const std::string& windowLabel,
                     const std::string& webviewLabel);

  const BridgeDispatcher& dispatcher() const { return *dispatcher_; }
  WorkerPool& workers() const { return workers_; }

private:
  std::shared_ptr<const BridgeDispatcher> dispatcher_;
  WorkerPool& workers_;
};

}  // namespace velm
