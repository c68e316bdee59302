// The seam between the window and its web view: once the WebView2 runtime is known to be there,
// the application asks for the web view of each window it creates. The WebView2 layer implements
// createWebView (main_web_view_webview2.cpp over the layer in webview2/).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "context/configuration.hpp"
#include "context/result.hpp"
#include "host/composition.hpp"
#include "host/worker_pool.hpp"

namespace velm {

// What a web view needs of the running application; everything here lives until the process
// ends. Called and used on the main thread.
struct WebViewHost {
  HWND window = nullptr;
  const WindowConfig& config;
  const ApplicationContext& context;
  // The bridge dispatcher and the page scripts (bridge script first), as composed.
  const ComposedApplication& application;
  // Where bridge requests run; their answers come back through postToMainThread
  // (platform/windows/main_thread.hpp).
  WorkerPool& workers;
};

// The web view of one window, sized to the window's inner area.
class WindowWebView {
public:
  virtual ~WindowWebView() = default;
  // The window's inner area changed (device pixels).
  virtual void resize(RECT inner) = 0;
};

// Creates the web view of `host.window`, loading the window's start page from the local origin
// with the page scripts injected; a failure is the framework's text, which start-up reports as
// "Failed to setup app: " + text. May finish its work asynchronously, on the main thread.
Result<std::unique_ptr<WindowWebView>> createWebView(const WebViewHost& host);

}  // namespace velm
