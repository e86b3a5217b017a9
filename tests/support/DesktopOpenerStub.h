#ifndef TOLVEX_DESKTOP_OPENER_STUB_H
#define TOLVEX_DESKTOP_OPENER_STUB_H

#include <cstddef>
#include <string>

#include "TestFiles.h"

// A stand-in for xdg-open, first on PATH while the object lives, that adds a
// line "ARGUMENT COUNT:FIRST ARGUMENT" to a file of its own for each call.
class DesktopOpenerStub {
public:
    // With inItsFolder, the working folder is the stub's folder meanwhile, so
    // that a shell run by mistake would leave its traces there; the toolkit's
    // events must then not run, since the map finds its shaders from the
    // working folder.
    explicit DesktopOpenerStub(bool inItsFolder = false);
    ~DesktopOpenerStub();
    DesktopOpenerStub(const DesktopOpenerStub &) = delete;
    DesktopOpenerStub &operator=(const DesktopOpenerStub &) = delete;

    // The lines written so far.
    std::string calls() const;
    // Waits until the calls hold more than bytes bytes; false when they never did.
    bool waitForMoreThan(size_t bytes) const;
    const TempFolder &folder() const { return tools; }

private:
    TempFolder tools;
    std::string savedPath, savedFolder;
};

#endif
