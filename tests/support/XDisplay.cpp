/*
 * Opens X connections whose errors are ignored, and flushes every pending request before closing
 * one.
 */
#include "XDisplay.h"

namespace {

int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

}

Display *openDisplay()
{
    XSetErrorHandler(ignoreXError);
    return XOpenDisplay(nullptr);
}

void closeDisplay(Display *display)
{
    XSync(display, False);
    XCloseDisplay(display);
}
