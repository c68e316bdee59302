// What a test build links in place of the WebView2 loader: its runtime query, which finds the
// double's runtime, and its environment creation, which the double answers, driven by the test.
#include "driver.hpp"
#include "platform/windows/webview2/main_web_view.hpp"
#include "platform/windows/webview2_loader.hpp"
#include "runtime_double.hpp"

namespace velm {

std::string missingWebView2Runtime() { return {}; }

}  // namespace velm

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
