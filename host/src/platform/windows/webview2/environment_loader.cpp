// The product's environment creation: the WebView2 loader shipped beside the executable.
#include "platform/windows/webview2/main_web_view.hpp"
#include "platform/windows/webview2/webview2_sdk.hpp"
#include "platform/windows/webview2_loader.hpp"

namespace velm::webview2 {

HRESULT createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  // The loader from the executable's own folder, never from the search path.
  const auto create = WebView2Loader::instance().createEnvironment();
  if (!create) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return create(browserFolder, userDataFolder, options, created);
}

}  // namespace velm::webview2
