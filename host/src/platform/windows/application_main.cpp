#include "platform/windows/application_main.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "context/configuration.hpp"
#include "context/fatal_stop.hpp"
#include "host/composition.hpp"
#include "host/context_thread.hpp"
#include "platform/windows/app_runner.hpp"
#include "platform/windows/default_window_icon.hpp"
#include "platform/windows/save_dialog.hpp"
#include "platform/windows/window_list.hpp"

namespace velm {

void applicationMain() {
  static WindowList windows;
  ApplicationBuilder builder =
      prepareApplication(std::make_shared<Win32SaveDialog>([](std::string_view label) { return windows.find(label); }));

  // The context is built on a thread of its own with an 8 MiB stack reservation; nothing else
  // runs meanwhile.
  std::optional<ApplicationContext> context;
  const AssetTableDescriptor& assets = embeddedAssetTable();
  const Result<void> ran = runOnThread(
      [&] {
        context.emplace(buildApplicationContext(assets));
        // The window icon comes from the executable's icon group at the system's size.
        context->defaultWindowIcon = loadDefaultWindowIcon();
      },
      kContextThreadStack, kContextThreadName);
  if (!ran) fatalStop(ran.error());
  runApplication(std::move(builder), std::move(*context), windows);
}

}  // namespace velm
