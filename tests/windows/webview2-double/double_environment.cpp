// The environment creation of a test build: the double of the runtime, driven by the test, in
// place of the WebView2 loader.
#include "driver.hpp"
#include "platform/windows/webview2/main_web_view.hpp"
#include "runtime_double.hpp"

namespace velm::webview2 {

HRESULT createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  // The first creation starts the driver; a web view made again (its browser process ended)
  // is driven by the same one.
  static const bool driven = (testing::startDriver(), true);
  (void)driven;
  return testing::Runtime::instance().createEnvironment(browserFolder, userDataFolder, options, created);
}

}  // namespace velm::webview2
