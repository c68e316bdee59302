#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "context/configuration.hpp"
#include "platform/gtk/bridge_transport.hpp"

namespace velm {

// The one web context of the run: ephemeral (nothing is kept between runs), with the local origin
// and the bridge registered as secure, CORS-enabled schemes.
WebKitWebContext* createWebContext(const ApplicationContext& context, BridgeTransport& transport, WorkerPool& workers);

// A web view for the window: the page scripts at document start in the top frame, in their order,
// the message channel, the navigation guard, a context menu without navigation, and the start
// page of the local origin. nullptr on failure.
WebKitWebView* createWebView(WebKitWebContext* webContext, const WindowConfig& window,
                             const std::vector<std::string>& pageScripts, BridgeTransport& transport);

// The page's own background (style.css's --ivory), shown by the window and the web view until the
// page paints, so that the wait reads as the program starting, not as a blank toolkit window.
inline constexpr Color kPageBackground{0xfa, 0xfb, 0xf2, 0xff};

// Gives the window and its web view the window's configured background, or else the page's own.
void showPageBackground(GtkWindow* window, WebKitWebView* webView, const WindowConfig& config);

// The address of the window's start page under the local origin.
std::string startPageUri(const WindowConfig& window);

// Whether the web view may go to this address: only the local origin.
bool mayNavigateTo(const char* uri);

}  // namespace velm
