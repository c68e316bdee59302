/*
 * Hands tasks to GLib's default main context.
 */
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

namespace velm {

// The task lives on the heap until the destroy callback frees it after its single run;
// G_SOURCE_REMOVE keeps it from repeating.
void postToMainThread(std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velm
