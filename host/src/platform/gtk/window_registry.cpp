/*
 * Keeps the process-wide map from label to window and drops an entry when its window emits
 * "destroy".
 */
#include "platform/gtk/window_registry.hpp"

namespace velm {

WindowRegistry& WindowRegistry::instance() {
  static WindowRegistry registry;
  return registry;
}

void WindowRegistry::add(const std::string& label, GtkWindow* window) {
  // Adding a label that is already present replaces its window pointer.
  windows_[label] = window;
  // The handler gets its own heap copy of the label, because the caller's string may be gone by
  // the time the window is destroyed; the destroy-notify lambda deletes that copy when the handler
  // is disconnected.
  auto* held = new std::string(label);
  g_signal_connect_data(
      window, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { instance().windows_.erase(*static_cast<std::string*>(data)); }), held,
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

GtkWindow* WindowRegistry::find(std::string_view label) const {
  // The transparent comparator std::less<> lets a string_view be looked up without building a
  // std::string.
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

}  // namespace velm
