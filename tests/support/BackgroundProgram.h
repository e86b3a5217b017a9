#ifndef TOLVEX_BACKGROUND_PROGRAM_H
#define TOLVEX_BACKGROUND_PROGRAM_H

#include <string>
#include <vector>

// A program (found on PATH) that runs beside the test while the object
// lives, its output and errors dropped; ended with SIGTERM and waited for.
// started() stays true once it was started.
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string> &arguments);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;

    bool started() const { return pid >= 0; }
    // Ends the program now, as the object's end would.
    void stop();

private:
    int pid = -1;
    bool ended = false;
};

#endif
