#include "WindowManager.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "ProgramRun.h"

extern char **environ;

namespace {

int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// A window manager that follows the desktop's conventions names a check
// window of its own on the root window; the name outlives the manager.
bool rootNamesAWindowManager()
{
    XSetErrorHandler(ignoreXError);
    Display *display = XOpenDisplay(nullptr);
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
    XSync(display, False);
    XCloseDisplay(display);
    return named;
}

// The manager names itself on the root window before it has started: a
// window mapped in between stays unmapped for good. It takes new windows in
// once it has taken in a probe, whose map request is made again until the
// probe has its WM_STATE (a request to map a mapped window is none).
bool takesNewWindowsIn()
{
    XSetErrorHandler(ignoreXError);
    Display *display = XOpenDisplay(nullptr);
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
    XSync(display, False);
    XCloseDisplay(display);
    return managed;
}

}

WindowManager::WindowManager()
{
    char program[] = "openbox", option[] = "--sm-disable";
    char *const arguments[] = {program, option, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    if (posix_spawnp(&child, program, &actions, nullptr, arguments, environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
    // Its first start on a machine may build the font caches.
    ready = eventually(rootNamesAWindowManager, 120) && takesNewWindowsIn();
}

WindowManager::~WindowManager()
{
    if (pid < 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The next test must find the server without a manager.
    eventually([] { return !rootNamesAWindowManager(); });
}

bool WindowManager::managing() const
{
    return pid >= 0 && ready && rootNamesAWindowManager();
}
