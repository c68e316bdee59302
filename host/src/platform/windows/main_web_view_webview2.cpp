// The web view of a window on WebView2 (platform/windows/webview2), which fills the window and
// follows its size itself.
#include "platform/windows/main_web_view.hpp"
#include "platform/windows/webview2/main_web_view.hpp"

namespace velm {

Result<std::unique_ptr<WindowWebView>> createWebView(const WebViewHost& host) {
  webview2::startMainWebView(host.window, host.context, host.config, host.application);
  return std::unique_ptr<WindowWebView>();
}

}  // namespace velm
