#ifndef TOLVEX_WINDOW_MANAGER_H
#define TOLVEX_WINDOW_MANAGER_H

#include "BackgroundProgram.h"

// The openbox window manager on the test's X server while the object lives,
// so that an end-to-end run meets the program's windows as a desktop frames
// and focuses them. Only for tests that run alone on the server.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // True once it manages the screen and takes new windows in.
    bool managing() const;

private:
    BackgroundProgram openbox{{"openbox", "--sm-disable"}};
    bool ready = false;
};

#endif
