/*
 * Builds the application on Windows: it prepares the builder with a save dialog that finds its
 * parent window by label, and it builds the context on its own thread with a loader for the
 * executable's icon. It then hands both to runApplication, which never returns.
 */
#include "platform/windows/application_main.hpp"

#include <memory>
#include <utility>

#include "context/configuration.hpp"
#include "host/composition.hpp"
#include "host/context_thread.hpp"
#include "platform/windows/app_runner.hpp"
#include "platform/windows/default_window_icon.hpp"
#include "platform/windows/save_dialog.hpp"
#include "platform/windows/window_list.hpp"

namespace velm {

void applicationMain() {
  // The window list is static, so the save dialog's lambda can reach it without a capture, and it
  // stays alive for the whole run.
  static WindowList windows;
  ApplicationBuilder builder =
      prepareApplication(std::make_shared<Win32SaveDialog>([](std::string_view label) { return windows.find(label); }));

  // The window icon comes from the executable's icon group at the system's size.
  ApplicationContext context = buildContextOnItsThread(embeddedAssetTable(), [] { return loadDefaultWindowIcon(); });
  runApplication(std::move(builder), std::move(context), windows);
}

}  // namespace velm
