/* Sends WM_DELETE_WINDOW to a window, as a window manager does when the user closes it. */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: velm-x11-close WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "velm-x11-close: cannot open the display\n");
    return 1;
  }
  /* Base 0 takes the window ID in decimal or, with a 0x prefix, in hexadecimal. */
  Window window = (Window)strtoul(argv[1], NULL, 0);
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  /* The ICCCM form of a close request has type WM_PROTOCOLS, format 32 (data read as longs) and
     the WM_DELETE_WINDOW atom in the first long. */
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  /* With an empty event mask, the X server delivers the event to the client that created the
     window. */
  XSendEvent(display, window, False, NoEventMask, &event);
  /* Waits until the server has handled the send before the connection closes. */
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
