// The program put together: the per-run key, the rendered bridge script, the core modules in
// their order and the two services wired to each other. The GTK application and the loopback
// test server both build themselves from here and plug in only what their platform provides (the
// save dialog, the view of the windows), so a page meets the same bridge in both.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/configuration.hpp"
#include "host/application_builder.hpp"
#include "host/bridge_dispatch.hpp"
#include "host/core_modules.hpp"
#include "host/services/save_dialog_presenter.hpp"

namespace velm {

// What the start-up assembles before the context exists: a fresh per-run key, the bridge script
// rendered with it for requests to `bridgeBase`, then the file-system service and the dialog
// service, which shows `saveDialog` and adds the path it returns to the write's allow-list.
ApplicationBuilder prepareApplication(std::shared_ptr<SaveDialogPresenter> saveDialog,
                                      std::string_view bridgeBase = kBridgeOrigin);

// What the transports and the web views need of the built application.
struct ComposedApplication {
  std::shared_ptr<BridgeDispatcher> dispatcher;
  // Injected at document start into every page, in this order: the bridge script, then the
  // scripts of the services that have one.
  std::vector<std::string> pageScripts;
};

// The application from the builder and the context: a dispatcher under the context's grant table
// holding the core modules, the channel module and then the services, in that order. The window
// module reads `windows`. The context must carry its permissions.
ComposedApplication composeApplication(ApplicationBuilder builder, const ApplicationContext& context,
                                       std::shared_ptr<WindowInspector> windows);

}  // namespace velm
