#include "platform/gtk/application_main.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "context/configuration.hpp"
#include "host/application_builder.hpp"
#include "host/bridge_script.hpp"
#include "host/context_thread.hpp"
#include "context/fatal_stop.hpp"
#include "host/invoke_key.hpp"
#include "host/services/dialog_module.hpp"
#include "host/services/fs_module.hpp"
#include "platform/gtk/app_runner.hpp"
#include "platform/gtk/default_window_icon.hpp"
#include "platform/gtk/save_dialog.hpp"
#include "platform/gtk/window_registry.hpp"

namespace velm {

void applicationMain() {
  ApplicationBuilder builder;
  builder.invokeKey = makeInvokeKey();
  builder.bridgeScript = renderBridgeScript(defaultBridgeScriptValues(builder.invokeKey));

  // The file-system service first: the dialog adds the paths it returns to the write's allow-list.
  auto fileSystem = std::make_shared<FsModule>();
  auto allowedPaths = fileSystem->allowedPaths();
  builder.registerService({std::move(fileSystem), {}});
  builder.registerService({std::make_shared<DialogModule>(std::make_shared<GtkSaveDialog>(
                               [](std::string_view label) { return WindowRegistry::instance().find(label); }), allowedPaths),
                           std::string(dialogPageScript())});

  // The context is built on a thread of its own with an 8 MiB stack; nothing else runs meanwhile.
  std::optional<ApplicationContext> context;
  const AssetTableDescriptor& assets = embeddedAssetTable();
  const auto failure = runOnThread(
      [&] {
        context.emplace(buildApplicationContext(assets));
        // The window icon comes from the platform: the embedded icon file at the system's size.
        context->defaultWindowIcon = loadDefaultWindowIcon();
      },
      kContextThreadStack, kContextThreadName);
  if (failure) {
    if (failure->stage == ThreadFailure::Stage::create)
      fatalStop("unable to create thread with 8MiB stack: " + failure->description());
    fatalStop("failed to join the context thread: " + failure->description());
  }
  runApplication(std::move(builder), std::move(*context));
}

}  // namespace velm
