/* Names the icon size that windows should give, on the root window, as a window manager does
   (WM_ICON_SIZE): velm-x11-icon-size WIDTH HEIGHT. */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: velm-x11-icon-size WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "velm-x11-icon-size: cannot open the display\n");
    return 1;
  }
  XIconSize size = {0};
  size.min_width = size.max_width = atoi(argv[1]);
  size.min_height = size.max_height = atoi(argv[2]);
  size.width_inc = size.height_inc = 1;
  XSetIconSizes(display, DefaultRootWindow(display), &size, 1);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
