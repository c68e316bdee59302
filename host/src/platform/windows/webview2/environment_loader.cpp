// The product's environment creation: the WebView2 loader shipped beside the executable.
#include "platform/windows/webview2/main_web_view.hpp"
#include "platform/windows/webview2/webview2_sdk.hpp"

namespace velm::webview2 {

HRESULT createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (!loader) return HRESULT_FROM_WIN32(GetLastError());
  auto* create = reinterpret_cast<decltype(&CreateCoreWebView2EnvironmentWithOptions)>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return HRESULT_FROM_WIN32(GetLastError());
  return create(browserFolder, userDataFolder, options, created);
}

}  // namespace velm::webview2
