#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "host/bridge_dispatch.hpp"
#include "host/worker_pool.hpp"
#include "platform/gtk/bridge_filter_protocol.hpp"

namespace velm {

// Carries bridge requests from the web view to the dispatcher and the answers back, over the
// bridge's custom scheme and over the web view's message channel. The sender of a request is
// always taken from the web view it arrived through, never from what the page put in it.
class BridgeTransport {
public:
  BridgeTransport(std::shared_ptr<const BridgeDispatcher> dispatcher, WorkerPool& workers);

  void registerScheme(WebKitWebContext* webContext);
  // Web views attached from now on take their message channel from the web process's filter of
  // bridge requests (bridge_filter.hpp), which hands on only messages with the key.
  void useWebProcessFilter() { filtered_ = true; }
  // Names the web view as a sender and opens its message channel: the filter's, or else a message
  // handler of its content manager.
  void attachWebView(WebKitWebView* webView, WebKitUserContentManager* content, const std::string& windowLabel,
                     const std::string& webviewLabel);

  const BridgeDispatcher& dispatcher() const { return *dispatcher_; }
  WorkerPool& workers() const { return workers_; }

private:
  std::shared_ptr<const BridgeDispatcher> dispatcher_;
  WorkerPool& workers_;
  bool filtered_ = false;
};

}  // namespace velm
