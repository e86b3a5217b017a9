#include "WindowManager.h"

#include <X11/Xatom.h>

#include "ProgramRun.h"
#include "XDisplay.h"

namespace {

// A window manager that follows the desktop's conventions names a check
// window of its own on the root window; the name outlives the manager.
bool rootNamesAWindowManager()
{
    Display *display = openDisplay();
    if (display == nullptr)
        return false;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), type;
    int format;
    unsigned long items = 0, remaining;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                       &remaining, &data);
    XWindowAttributes attributes;
    bool named = items == 1 && XGetWindowAttributes(display, *reinterpret_cast<Window *>(data), &attributes);
    if (data != nullptr)
        XFree(data);
    closeDisplay(display);
    return named;
}

// The manager names itself on the root window before it has started: a
// window mapped in between stays unmapped for good. It takes new windows in
// once it has taken in a probe, whose map request is made again until the
// probe has its WM_STATE (a request to map a mapped window is none).
bool takesNewWindowsIn()
{
    Display *display = openDisplay();
    if (display == nullptr)
        return false;
    Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    Atom state = XInternAtom(display, "WM_STATE", False);
    bool managed = eventually(
        [&] {
            XMapWindow(display, probe);
            Atom type;
            int format;
            unsigned long items = 0, remaining;
            unsigned char *data = nullptr;
            XGetWindowProperty(display, probe, state, 0, 2, False, AnyPropertyType, &type, &format, &items,
                               &remaining, &data);
            if (data != nullptr)
                XFree(data);
            return items > 0;
        },
        120);
    XDestroyWindow(display, probe);
    closeDisplay(display);
    return managed;
}

}

WindowManager::WindowManager()
{
    // Its first start on a machine may build the font caches.
    ready = openbox.started() && eventually(rootNamesAWindowManager, 120) && takesNewWindowsIn();
}

WindowManager::~WindowManager()
{
    if (!openbox.started())
        return;
    openbox.stop();
    // The next test must find the server without a manager.
    eventually([] { return !rootNamesAWindowManager(); });
}

bool WindowManager::managing() const
{
    return ready && rootNamesAWindowManager();
}
