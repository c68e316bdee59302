/*
 * Reads a registered GTK window's state and returns it as WindowFacts, or nothing when no window
 * has the label. The registry lookup and every GTK call run inside the lambda handed to
 * callOnMainThread. The label is copied into the lambda so it owns its text while it waits for the
 * main thread. Sizes and positions are multiplied by the widget's integer scale factor, so they
 * come back in device pixels.
 */
#include "platform/gtk/window_facts.hpp"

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
    // For example, 800 x 600 logical pixels at scale 2 become 1600 x 1200.
    facts.innerWidth = static_cast<std::uint32_t>(width * scale);
    facts.innerHeight = static_cast<std::uint32_t>(height * scale);
    facts.scaleFactor = scale;
    facts.maximized = gtk_window_is_maximized(window);
    facts.focused = gtk_window_is_active(window);
    facts.visible = gtk_widget_get_visible(GTK_WIDGET(window));
    facts.resizable = gtk_window_get_resizable(window);
    facts.decorated = gtk_window_get_decorated(window);
    facts.closable = gtk_window_get_deletable(window);
    // The outer size starts equal to the inner size, and stays so when the widget has no GdkWindow
    // yet because it is not realized.
    facts.outerWidth = facts.innerWidth;
    facts.outerHeight = facts.innerHeight;
    // Fullscreen, minimized and both positions are set only when the window is realized; otherwise
    // they keep WindowFacts' defaults.
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
      const GdkWindowState state = gdk_window_get_state(surface);
      facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      int x = 0;
      int y = 0;
      gdk_window_get_origin(surface, &x, &y);
      facts.innerX = x * scale;
      facts.innerY = y * scale;
      GdkRectangle frame{};
      // The frame extents include the window manager's decorations, so the outer rectangle can be
      // larger than the inner one and can start further up and left.
      gdk_window_get_frame_extents(surface, &frame);
      facts.outerX = frame.x * scale;
      facts.outerY = frame.y * scale;
      facts.outerWidth = static_cast<std::uint32_t>(frame.width * scale);
      facts.outerHeight = static_cast<std::uint32_t>(frame.height * scale);
    }
    return facts;
  });
}

}  // namespace velm
