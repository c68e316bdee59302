// Kept apart: Xlib's headers define macros (None, Status, Bool) that clash with other code.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/gtk/default_window_icon.hpp"

namespace velm {
namespace {
// A window manager may name any size; beyond this one it is not believed, since the icon would
// take more memory than the window it stands for.
constexpr int kLargestBelievedIconSize = 1024;

int believed(int size) { return size > kLargestBelievedIconSize ? 0 : size; }
}  // namespace

IconSize largeIconSize() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  IconSize size;
  XIconSize* sizes = nullptr;
  int count = 0;
  if (XGetIconSizes(display, DefaultRootWindow(display), &sizes, &count) && sizes && count > 0)
    size = {believed(sizes[0].max_width), believed(sizes[0].max_height)};
  if (sizes) XFree(sizes);
  XCloseDisplay(display);
  return size;
}

}  // namespace velm
