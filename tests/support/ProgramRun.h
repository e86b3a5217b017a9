#ifndef TOLVEX_PROGRAM_RUN_H
#define TOLVEX_PROGRAM_RUN_H

#include <functional>
#include <string>
#include <vector>

// The output of a command run to its end.
std::string commandOutput(const std::string &command);

// The colour of a window pixel as the X server holds it, "#RRGGBB".
std::string windowPixel(const std::string &window, int x, int y);

// Asks condition every 50 ms until it holds; false when it still did not
// once the seconds have passed by the clock. The waits of the tests are long
// enough for a busy machine: only a failing test waits them out.
bool eventually(const std::function<bool()> &condition, int seconds = 60);

// The real bin/tolvex.bin, started in bin/ on the test's X server and driven
// with xdotool as a user would drive it.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string> &arguments);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // The X window with this title, once it is mapped; empty when it is not
    // mapped in time.
    std::string waitForWindow(const std::string &title, int seconds = 60);
    // A shown window of the toolkit without title: a question or an alert.
    std::string waitForUntitledWindow(int seconds = 60);
    // True once the folder chooser has returned to the main window. Until
    // then the chooser passes over every event of the program's own windows:
    // what is sent to them before is lost. It has returned once it is
    // unmapped, or once the main window is raised above it, which the
    // toolkit does as the chooser returns; GTK may unmap it only later.
    // Without a window manager.
    bool waitUntilChooserReturns(const std::string &chooser, const std::string &mainWindow, int seconds = 60);
    // Gives window the keyboard focus, as a window manager gives it back to
    // the main window once a question has closed.
    void focus(const std::string &window);
    // Asks window to close, as its close button does.
    void close(const std::string &window);
    // Gives window the keyboard focus and sends it keys in xdotool's words.
    void key(const std::string &window, const std::string &keys);
    void type(const std::string &window, const std::string &text);
    // A click of the left button, with the modifier keys held (xdotool's
    // names, such as "ctrl") when given.
    void click(const std::string &window, int x, int y, const std::string &modifier = std::string());
    // Clicks button index of a question laid out as the toolkit lays out its
    // own, the buttons from right to left along the bottom, index 0 first.
    void clickAnswer(const std::string &question, int index);
    // The width and height of a shown window, 0 x 0 when it is gone.
    void windowSize(const std::string &window, int &width, int &height);
    // Sets the running program's limit on the size of the files it writes
    // (its soft RLIMIT_FSIZE, as ulimit -f sets it), RLIM_INFINITY for none.
    void limitFileSize(unsigned long long bytes);
    // The exit status, or -1 when the program still runs after the time.
    int waitForExit(int seconds = 60);
    bool running();
    // Stops and continues the program, as a busy machine holds it back: what
    // is sent to it meanwhile waits for it.
    void pause();
    void resume();
    // The processor time the running program has used so far, in seconds,
    // its own threads only (not the programs it ran).
    double cpuSeconds() const;
    // True once the program has used next to no processor time over a whole
    // second; false when it is still busy once the seconds have passed.
    bool idles(int seconds = 60) const;

    std::string out() const;
    std::string err() const;

private:
    int pid = -1;
    int status = -1;
    std::string outPath, errPath;
};

#endif
