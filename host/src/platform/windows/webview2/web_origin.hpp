// Where the page lives in WebView2. The local origin is served on the plain scheme under a
// reserved host name, which WebView2 hands to the host through WebResourceRequested; the bridge
// keeps its custom scheme, registered with the environment so the page may fetch from it.
#pragma once

#include <string>
#include <string_view>

namespace velm::webview2 {

inline constexpr std::string_view kPageScheme = "http";
inline constexpr std::string_view kPageOrigin = "http://velm.localhost";

// Whether a URL is of the page's origin: the origin itself, or followed by a path, query or
// fragment.
bool isPageUrl(std::string_view url);

// The sender's page address as the permission check knows the local origin: a page of this
// origin is named under the application's local origin, any other address stays as it is.
std::string senderPageUrl(std::string_view url);

// The configured policy for pages served here: its connect-src names this origin.
std::string pagePolicy();

}  // namespace velm::webview2
