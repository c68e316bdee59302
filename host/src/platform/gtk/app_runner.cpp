#include "platform/gtk/app_runner.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "context/fatal_stop.hpp"
#include "host/composition.hpp"
#include "host/worker_pool.hpp"
#include "platform/gtk/bridge_filter.hpp"
#include "platform/gtk/bridge_transport.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/page_watch.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window_facts.hpp"
#include "platform/gtk/window_registry.hpp"

namespace velm {
namespace {

// Everything the running application owns; it lives until the process ends.
struct RunningApplication {
  ApplicationContext context;
  std::vector<std::string> pageScripts;
  std::unique_ptr<WorkerPool> workers;
  std::unique_ptr<BridgeTransport> transport;
  WebKitWebContext* webContext = nullptr;
  int openWindows = 0;
};

[[noreturn]] void couldNotStart(const std::string& error) {
  fatalStop("Could not start " + std::string(kProductName) + ": " + error);
}

[[noreturn]] void failedSetup(const std::string& error) { fatalStop("Failed to setup app: " + error); }

// The page is drawn without compositing and the toolkit never sets up GL. Measured with WebKitGTK
// 2.50.6 on machines without a GPU (Mesa's software renderer), this starts the window sooner and takes far less
// memory than GL in the toolkit and the web process, and scrolling and zooming stay smooth. WebKit
// takes the choice only from its environment (and checks the toolkit's GL at its start unless
// compositing is off there), GTK only from its own; both read it when they start and the web
// process inherits ours, so it is set here, before either starts. A value that the environment
// already holds for WebKit or GTK themselves is left as it is.
void chooseRendering() {
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("GDK_GL", "disable", FALSE);
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* app = static_cast<RunningApplication*>(data);
  // The last window gone ends the loop; nothing asks first and nothing is saved.
  if (--app->openWindows == 0) gtk_main_quit();
}

void createWindows(RunningApplication& app) {
  for (const WindowConfig& config : app.context.config.app.windows) {
    if (!config.create) continue;
    GtkWindow* window = createWindow(config, app.context.defaultWindowIcon);
    if (!window) failedSetup("the window `" + config.label + "` could not be created");
    WebKitWebView* webView = createWebView(app.webContext, config, app.pageScripts, *app.transport);
    if (!webView) failedSetup("the web view of window `" + config.label + "` could not be created");
    showPageBackground(window, webView, config);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
    watchPageProcess(window, webView, startPageUri(config));
    WindowRegistry::instance().add(config.label, window);
    ++app.openWindows;
    g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), &app);
    if (config.visible) {
      gtk_widget_show_all(GTK_WIDGET(window));
      if (config.focus) gtk_window_present(window);
    }
    gtk_widget_grab_focus(GTK_WIDGET(webView));
  }
  app.context.assets->setup();
}

}  // namespace

void runApplication(ApplicationBuilder builder, ApplicationContext context) {
  auto* app = new RunningApplication{};
  app->context = std::move(context);

  // The event loop and the toolkit live on this, the main thread. Command-line arguments are not
  // handed over: the program has no options, and the toolkit's own must change nothing either.
  chooseRendering();
  if (!gtk_init_check(nullptr, nullptr)) couldNotStart("cannot open the display");
  if (!app->context.permissions) couldNotStart("the application context carries no permissions");

  const std::string invokeKey = builder.invokeKey;
  ComposedApplication composed =
      composeApplication(std::move(builder), app->context, std::make_shared<GtkWindowInspector>());
  app->pageScripts = std::move(composed.pageScripts);

  app->workers = std::make_unique<WorkerPool>();
  app->transport = std::make_unique<BridgeTransport>(std::move(composed.dispatcher), *app->workers);
  app->webContext = createWebContext(app->context, *app->transport, *app->workers);
  if (!app->webContext) couldNotStart("the web context could not be created");
  if (installBridgeFilter(app->webContext, invokeKey)) app->transport->useWebProcessFilter();

  // Windows are created on the loop's first turn, once the loop runs.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        createWindows(*static_cast<RunningApplication*>(data));
        return G_SOURCE_REMOVE;
      },
      app, nullptr);
  gtk_main();
  // The workers may be waiting on the loop that just ended, so nothing is torn down here.
  std::exit(0);
}

}  // namespace velm
