#include "platform/windows/app_runner.hpp"

#include <objbase.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "context/fatal_stop.hpp"
#include "context/system_error.hpp"
#include "host/composition.hpp"
#include "host/worker_pool.hpp"
#include "platform/windows/main_thread.hpp"
#include "platform/windows/main_web_view.hpp"
#include "platform/windows/main_window.hpp"
#include "platform/windows/missing_runtime_dialog.hpp"
#include "platform/windows/webview2_loader.hpp"

namespace velm {
namespace {

// Everything the running application owns; it lives until the process ends.
struct RunningApplication {
  ApplicationContext context;
  ComposedApplication composed;
  std::unique_ptr<WorkerPool> workers;
  WindowList* windows = nullptr;
  // Whether the WebView2 runtime is there, asked once before the loop; why not, when it is not.
  bool runtimeAvailable = false;
  std::string runtimeMissing;
  std::vector<std::unique_ptr<WindowWebView>> webViews;
  int openWindows = 0;
};

[[noreturn]] void couldNotStart(const std::string& error) {
  fatalStop("Could not start " + std::string(kProductName) + ": " + error);
}

[[noreturn]] void failedSetup(const std::string& error) { fatalStop("Failed to setup app: " + error); }

void askForRuntime(RunningApplication& app) {
  app.runtimeMissing = missingWebView2Runtime();
  app.runtimeAvailable = app.runtimeMissing.empty();
}

void createWindows(RunningApplication& app) {
  for (const WindowConfig& config : app.context.config.app.windows) {
    if (!config.create) continue;
    auto* webView = new std::unique_ptr<WindowWebView>();  // filled below, read by the resize callback
    WindowCallbacks callbacks{[webView](RECT inner) {
                                if (*webView) (*webView)->resize(inner);
                              },
                              [&app, label = config.label] {
                                app.windows->remove(label);
                                // The last window gone ends the loop with code 0; nothing asks first.
                                if (--app.openWindows == 0) PostQuitMessage(0);
                              }};
    const HWND window = createMainWindow(config, app.context.defaultWindowIcon, std::move(callbacks));
    if (!window)
      failedSetup("the window `" + config.label +
                  "` could not be created: " + systemErrorMessage(static_cast<int>(GetLastError())));
    app.windows->add(config.label, window);
    ++app.openWindows;

    if (!app.runtimeAvailable) {
      showMissingRuntimeDialog();
      failedSetup("the web view of window `" + config.label +
                  "` could not be created: no WebView2 Runtime is available: " + app.runtimeMissing);
    }
    auto created = createWebView(WebViewHost{window, config, app.context, app.composed, *app.workers});
    if (!created) failedSetup("the web view of window `" + config.label + "` could not be created: " + created.error());
    *webView = std::move(*created);
    RECT inner{};
    GetClientRect(window, &inner);
    if (*webView) (*webView)->resize(inner);
  }
  app.context.assets->setup();
}

}  // namespace

void runApplication(ApplicationBuilder builder, ApplicationContext context, WindowList& windows) {
  auto* app = new RunningApplication{};
  app->context = std::move(context);
  app->windows = &windows;

  // The loop, its windows and the web views live on this, the main thread, in a single-threaded
  // apartment. No fixed runtime is configured, so the system's WebView2 runtime is asked for.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    couldNotStart("the main thread could not join a single-threaded apartment");
  prepareMainThreadTasks();
  askForRuntime(*app);
  if (!app->context.permissions) couldNotStart("the application context carries no permissions");

  app->composed = composeApplication(std::move(builder), app->context, makeWindowInspector(windows));
  app->workers = std::make_unique<WorkerPool>();

  // Windows are created on the loop's first turn, once the loop runs.
  postToMainThread([app] { createWindows(*app); });
  const int code = runEventLoop();
  // The workers may be waiting on the loop that just ended, so nothing is torn down here.
  std::exit(code);
}

}  // namespace velm
