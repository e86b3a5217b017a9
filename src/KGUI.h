#ifndef TOLVEX_KGUI_H
#define TOLVEX_KGUI_H

#include <string>

class MDApplication;

// The interface through which the program entry drives the user interface.
class KGUI {
public:
    explicit KGUI(MDApplication *application) : application(application) {}
    virtual ~KGUI() {}

    // Opens the folder that path leads to.
    virtual void open(std::string path) { (void)path; }
    virtual void init(int argc, char **argv)
    {
        this->argc = argc;
        this->argv = argv;
    }
    // Runs the event loop; returns its result.
    virtual int run() { return 0; }

protected:
    MDApplication *application;
    int argc = 0;
    char **argv = nullptr;
};

#endif
