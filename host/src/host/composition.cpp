/*
 * Assembles the application in two steps: prepareApplication makes the per-run key, renders the
 * bridge script with it and registers the services into a builder, and composeApplication turns
 * that builder and the built context into a dispatcher and the ordered page scripts. The key moves
 * from the builder into the dispatcher, so the rendered script and the access check carry the same
 * key.
 */
#include "host/composition.hpp"

#include <utility>

#include "context/permissions.hpp"
#include "host/bridge_script.hpp"
#include "host/invoke_key.hpp"
#include "host/services/dialog_module.hpp"
#include "host/services/fs_module.hpp"

namespace velm {

ApplicationBuilder prepareApplication(std::shared_ptr<SaveDialogPresenter> saveDialog, std::string_view bridgeBase) {
  ApplicationBuilder builder;
  builder.invokeKey = makeInvokeKey();
  BridgeScriptValues values = defaultBridgeScriptValues(builder.invokeKey);
  values.bridgeBase = bridgeBase;
  builder.bridgeScript = renderBridgeScript(values);

  // The file-system service first: the dialog adds the paths it returns to the write's allow-list.
  auto fileSystem = std::make_shared<FsModule>();
  // Taken before the module is moved into registerService, after which fileSystem is empty.
  auto allowedPaths = fileSystem->allowedPaths();
  builder.registerService({std::move(fileSystem), {}});
  builder.registerService({std::make_shared<DialogModule>(std::move(saveDialog), std::move(allowedPaths)),
                           std::string(dialogPageScript())});
  return builder;
}

ComposedApplication composeApplication(ApplicationBuilder builder, const ApplicationContext& context,
                                       std::shared_ptr<WindowInspector> windows) {
  ComposedApplication app;
  app.dispatcher = std::make_shared<BridgeDispatcher>(std::move(builder.invokeKey), context.permissions->grants);
  const Identity& identity = context.config.identity;
  // An absent product name or version becomes empty text.
  AppIdentity appIdentity{identity.productName.value_or(""), identity.version.value_or(""), identity.identifier};
  for (auto& module : makeCoreModules(std::move(appIdentity), std::move(windows)))
    app.dispatcher->registerModule(std::move(module));
  app.dispatcher->registerModule(makeChannelModule());

  app.pageScripts.push_back(std::move(builder.bridgeScript));
  for (auto& service : builder.services) {
    // Modules are registered under their name, and a later one replaces an earlier one, so a
    // service with a core module's name would take its place.
    app.dispatcher->registerModule(std::move(service.module));
    if (!service.pageScript.empty()) app.pageScripts.push_back(std::move(service.pageScript));
  }
  return app;
}

}  // namespace velm
