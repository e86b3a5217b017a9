#ifndef TOLVEX_X_DISPLAY_H
#define TOLVEX_X_DISPLAY_H

#include <X11/Xlib.h>

// A connection of the test's own to its X server, on which an error (a
// window that went while it was asked about) does not end the test; null
// when the server cannot be reached.
Display *openDisplay();
// Waits until the server has handled every request, then closes.
void closeDisplay(Display *display);

#endif
