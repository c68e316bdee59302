/*
 * Reads a registered GTK window's title, its inner size in device pixels, its scale factor and its
 * maximized state. The work runs on the main thread through callOnMainThread, and an unknown label
 * gives nothing. Every other field keeps WindowFacts' defaults.
 */
#include "platform/gtk/window_inspector.hpp"

#include <string>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/window_registry.hpp"

namespace velm {

std::optional<WindowFacts> GtkWindowInspector::facts(std::string_view windowLabel) {
  return callOnMainThread([label = std::string(windowLabel)]() -> std::optional<WindowFacts> {
    GtkWindow* window = WindowRegistry::instance().find(label);
    if (!window) return std::nullopt;
    WindowFacts facts;
    const char* title = gtk_window_get_title(window);
    facts.title = title ? title : "";
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // The width and height are logical pixels times the integer scale, e.g. 640 at scale 2 gives
    // 1280.
    facts.innerWidth = static_cast<std::uint32_t>(width * scale);
    facts.innerHeight = static_cast<std::uint32_t>(height * scale);
    facts.scaleFactor = scale;
    facts.maximized = gtk_window_is_maximized(window);
    return facts;
  });
}

}  // namespace velm
