// Options for creating the WebView2 environment. The SDK's own options class needs WRL, which
// mingw-w64 lacks, so this is a small COM object of our own on the interfaces WebView2.h declares:
// the basic options and the custom-scheme registrations.
#pragma once

#include <string>
#include <vector>

#include "platform/windows/webview2/com.hpp"

namespace velm::webview2 {

struct CustomScheme {
  std::wstring name;
  bool treatAsSecure = false;
  bool hasAuthorityComponent = false;
  std::vector<std::wstring> allowedOrigins;  // origins whose pages may send requests to the scheme
};

struct EnvironmentSettings {
  std::wstring additionalBrowserArguments;  // empty: none
  std::wstring language;                    // empty: the system's
  std::wstring targetCompatibleBrowserVersion;
  std::vector<CustomScheme> customSchemes;
};

ComRef<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(EnvironmentSettings settings);
ComRef<ICoreWebView2CustomSchemeRegistration> makeCustomSchemeRegistration(CustomScheme scheme);

// A copy of `text` in memory from CoTaskMemAlloc, as the SDK's getters hand out strings; nullptr
// when memory runs out.
LPWSTR coTaskCopy(const std::wstring& text);
// Takes a string that the SDK handed out (CoTaskMemAlloc) and frees it; empty for nullptr.
std::wstring takeCoTaskString(LPWSTR text);

}  // namespace velm::webview2
