#include "platform/windows/webview2/web_origin.hpp"

#include "context/configuration.hpp"
#include "context/permissions.hpp"

namespace velm::webview2 {

bool isPageUrl(std::string_view url) {
  if (url.substr(0, kPageOrigin.size()) != kPageOrigin) return false;
  if (url.size() == kPageOrigin.size()) return true;
  const char next = url[kPageOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string senderPageUrl(std::string_view url) {
  // No page of WebView2 lives under the application's own form of the local origin, so an address
  // in that form is no sender's.
  if (!isPageUrl(url)) return isLocalPageUrl(url) ? std::string() : std::string(url);
  return std::string(kLocalOrigin) + std::string(url.substr(kPageOrigin.size()));
}

std::string pagePolicy() { return contentSecurityPolicy(kPageScheme, kPageOrigin); }

}  // namespace velm::webview2
