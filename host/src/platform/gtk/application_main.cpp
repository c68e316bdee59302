#include "platform/gtk/application_main.hpp"

#include <memory>
#include <string>
#include <utility>

#include "context/configuration.hpp"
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

  // The window icon comes from the platform: the embedded icon file at the system's size.
  ApplicationContext context = buildContextOnItsThread(embeddedAssetTable(), [] { return loadDefaultWindowIcon(); });
  runApplication(std::move(builder), std::move(context));
}

}  // namespace velm
