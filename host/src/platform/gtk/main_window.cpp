/*
 * Builds a top-level GTK window from a WindowConfig. Title, default size, flags and an optional
 * position are applied first, minimum and maximum sizes become geometry hints, and an icon is set
 * when its pixel buffer is well formed. Maximizing and fullscreen are applied last.
 */
#include "platform/gtk/main_window.hpp"

#include <cmath>

namespace velm {
namespace {
// Rounds to the nearest whole pixel, so 799.5 becomes 800.
int logicalPixels(double value) { return static_cast<int>(std::lround(value)); }

void setIcon(GtkWindow* window, const WindowIcon& icon) {
  // An icon whose buffer is not exactly width * height * 4 bytes is skipped, since the pixbuf
  // below reads that many bytes.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the icon outliving this call.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}
}  // namespace

GtkWindow* createWindow(const WindowConfig& config, const std::optional<WindowIcon>& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logicalPixels(config.width), logicalPixels(config.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window, config.skipTaskbar);
  gtk_window_set_accept_focus(window, config.focus);
  gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  // The window is moved only when both coordinates are given.
  if (config.x && config.y) gtk_window_move(window, logicalPixels(*config.x), logicalPixels(*config.y));

  GdkGeometry limits{};
  int hints = 0;
  if (config.minWidth || config.minHeight) {
    limits.min_width = config.minWidth ? logicalPixels(*config.minWidth) : 0;
    limits.min_height = config.minHeight ? logicalPixels(*config.minHeight) : 0;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.maxWidth || config.maxHeight) {
    // A missing maximum becomes G_MAXSHORT, so setting only a maximum width leaves the height
    // effectively unbounded; a missing minimum is 0.
    limits.max_width = config.maxWidth ? logicalPixels(*config.maxWidth) : G_MAXSHORT;
    limits.max_height = config.maxHeight ? logicalPixels(*config.maxHeight) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints are set only when some limit was given, so a window without limits keeps GTK's defaults.
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &limits, static_cast<GdkWindowHints>(hints));
  if (icon) setIcon(window, *icon);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  return window;
}

}  // namespace velm
