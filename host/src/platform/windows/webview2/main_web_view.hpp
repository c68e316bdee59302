// The web view of window main on WebView2: the environment, the controller that fills the window,
// the settings of the window record, the local origin, the bridge and the guards. Only this folder
// includes the SDK's header.
#pragma once

#include <windows.h>

#include "context/configuration.hpp"
#include "host/composition.hpp"

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace velm::webview2 {

// Creates the WebView2 environment as the loader's CreateCoreWebView2EnvironmentWithOptions does.
using EnvironmentCreator = HRESULT (*)(PCWSTR browserFolder, PCWSTR userDataFolder,
                                       ICoreWebView2EnvironmentOptions* options,
                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

// The environment creation that an executable links in: the product's asks the WebView2 loader;
// a test build links the double of the runtime instead.
HRESULT createEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

// Starts creating the web view of `window` inside `parent`, on the window's thread, once the event
// loop runs; what follows happens in the loop. Any failure to create the environment, the
// controller or the web view is the fatal stop "Failed to setup app: " + the HRESULT and the
// system's text for it. `context` and what `app` holds live for the rest of the run.
void startMainWebView(HWND parent, const ApplicationContext& context, const WindowConfig& window,
                      ComposedApplication app, EnvironmentCreator create = createEnvironment);

}  // namespace velm::webview2
