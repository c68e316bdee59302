#include "platform/gtk/application_main.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "context/configuration.hpp"
#include "context/fatal_stop.hpp"
#include "host/composition.hpp"
#include "host/context_thread.hpp"
#include "platform/gtk/app_runner.hpp"
#include "platform/gtk/default_window_icon.hpp"
#include "platform/gtk/save_dialog.hpp"
#include "platform/gtk/window_registry.hpp"

namespace velm {

void applicationMain() {
  ApplicationBuilder builder = prepareApplication(
      std::make_shared<GtkSaveDialog>([](std::string_view label) { return WindowRegistry::instance().find(label); }));

  // The context is built on a thread of its own with an 8 MiB stack; nothing else runs meanwhile.
  std::optional<ApplicationContext> context;
  const AssetTableDescriptor& assets = embeddedAssetTable();
  const Result<void> ran = runOnThread(
      [&] {
        context.emplace(buildApplicationContext(assets));
        // The window icon comes from the platform: the embedded icon file at the system's size.
        context->defaultWindowIcon = loadDefaultWindowIcon();
      },
      kContextThreadStack, kContextThreadName);
  if (!ran) fatalStop(ran.error());
  runApplication(std::move(builder), std::move(*context));
}

}  // namespace velm
