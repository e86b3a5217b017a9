/*
 * Drives a separate instance of the program on an X display for end-to-end tests. RunningProgram
 * spawns it with its output and errors redirected into files named after this process id and a run
 * counter; the destructor kills and reaps it and deletes those files. Windows are found, focused,
 * typed into and clicked through xdotool commands run by commandOutput, while some checks query
 * the X server directly through openDisplay. running() reaps the child once and records status,
 * which waitForExit and the destructor then rely on. eventually is the common polling loop.
 */
#include "ProgramRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "XDisplay.h"

extern char **environ;

namespace {

std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Menus and tooltips are untitled too, but they bypass the window manager.
bool bypassesWindowManager(const std::string &window)
{
    Display *display = openDisplay();
    if (display == nullptr)
        return false;
    XWindowAttributes attributes{};
    // The id is the decimal string xdotool prints; stoul throws on anything else.
    bool bypasses = XGetWindowAttributes(display, std::stoul(window), &attributes) && attributes.override_redirect;
    closeDisplay(display);
    return bypasses;
}

// Mapped, and so are all its ancestors; a destroyed window is not.
bool viewable(Display *display, Window window)
{
    XWindowAttributes attributes{};
    // IsViewable needs every ancestor mapped as well, and the query fails for a destroyed window.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Two windows of the root, as they are stacked without a window manager.
bool stackedAbove(Display *display, Window upper, Window lower)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the root's children from bottom to top, so a higher index is higher in the
    // stack.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    // Bottom to top.
    std::vector<Window> stack(children, children + count);
    if (children != nullptr)
        XFree(children);
    auto upperAt = std::find(stack.begin(), stack.end(), upper), lowerAt = std::find(stack.begin(), stack.end(), lower);
    return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
}

}

std::string commandOutput(const std::string &command)
{
    std::string output;
    // popen runs the command through the shell and collects only its standard output. A command
    // that cannot be started gives an empty result.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), read);
    pclose(pipe);
    return output;
}

std::string windowPixel(const std::string &window, int x, int y)
{
    std::string text = commandOutput("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" +
                                     std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
    // The '#' is searched after the first newline because the txt output's first line also holds
    // one. The 7 characters are '#' and six hex digits; without a '#', the whole output is
    // returned.
    size_t hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? text : text.substr(hash, 7);
}

bool eventually(const std::function<bool()> &condition, int seconds)
{
    // The steady clock ignores changes to the wall clock. The condition is tried every 50 ms and
    // not once more after time is up.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        usleep(50000);
    }
    return true;
}

RunningProgram::RunningProgram(const std::vector<std::string> &arguments)
{
    static int runs = 0;
    // The process id and the counter keep the output files of concurrent test processes and
    // successive runs apart.
    std::string stem = std::string(TOLVEX_BINARY_DIR) + "/e2e-" + std::to_string(getpid()) + "-" +
                       std::to_string(runs++);
    outPath = stem + ".out";
    errPath = stem + ".err";
    std::string program = std::string(TOLVEX_SOURCE_DIR) + "/bin/tolvex.bin";
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened and truncated in the child, before the program starts.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A glibc extension; relative paths the program opens resolve against bin.
    posix_spawn_file_actions_addchdir_np(&actions, (std::string(TOLVEX_SOURCE_DIR) + "/bin").c_str());
    // The program starts with the default answer to a file-size limit, as
    // from a shell, whatever this process does about it: what it makes of
    // the signal is its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns an error number rather than setting errno, and fills pid.
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program);
}

RunningProgram::~RunningProgram()
{
    // Only a child not yet reaped is killed, and waitpid reaps it so no zombie remains.
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
}

// A search can fail when a window goes while it is looked at: it is tried
// again until the time is up. A window that exists but is not mapped yet
// takes neither the focus nor the pointer.
std::string RunningProgram::waitForWindow(const std::string &title, int seconds)
{
    std::string found;
    eventually(
        [&] {
            found = trimmed(
                commandOutput("xdotool search --onlyvisible --name " + quoted("^" + title + "$") + " 2>/dev/null"));
            // Keeps only the first id when several windows match the title.
            found = found.substr(0, found.find('\n'));
            return !found.empty();
        },
        seconds);
    return found;
}

std::string RunningProgram::waitForUntitledWindow(int seconds)
{
    std::string question;
    eventually(
        [&] {
            // Lists the visible windows of FLTK's class; an untitled one that goes through the
            // window manager is taken as a question.
            std::string found = commandOutput("xdotool search --onlyvisible --class '^FLTK$' 2>/dev/null");
            for (size_t start = 0, end; (end = found.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string window = found.substr(start, end - start);
                if (trimmed(commandOutput("xdotool getwindowname " + window)).empty() &&
                    !bypassesWindowManager(window)) {
                    question = window;
                    return true;
                }
            }
            return false;
        },
        seconds);
    return question;
}

bool RunningProgram::waitUntilChooserReturns(const std::string &chooser, const std::string &mainWindow, int seconds)
{
    Display *display = openDisplay();
    if (display == nullptr)
        return false;
    // Both ids are the decimal strings xdotool gives.
    Window chooserWindow = std::stoul(chooser), main = std::stoul(mainWindow);
    bool returned = eventually(
        [&] { return !viewable(display, chooserWindow) || stackedAbove(display, main, chooserWindow); }, seconds);
    closeDisplay(display);
    return returned;
}

void RunningProgram::focus(const std::string &window)
{
    // --sync waits until the focus has actually moved.
    commandOutput("xdotool windowfocus --sync " + window);
}

// The message a window manager sends when the close button is pressed.
void RunningProgram::close(const std::string &window)
{
    Display *display = openDisplay();
    if (display == nullptr)
        return;
    XEvent event{};
    // WM_PROTOCOLS with WM_DELETE_WINDOW as its first datum is the ICCCM close request; an empty
    // event mask sends it to the window's own client.
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    closeDisplay(display);
}

void RunningProgram::key(const std::string &window, const std::string &keys)
{
    // keys uses xdotool's syntax, for example "ctrl+s".
    commandOutput("xdotool windowfocus --sync " + window + " key " + keys);
}

void RunningProgram::type(const std::string &window, const std::string &text)
{
    commandOutput("xdotool windowfocus --sync " + window + " type " + quoted(text));
}

void RunningProgram::click(const std::string &window, int x, int y, const std::string &modifier)
{
    // The modifier, for example "ctrl", is held down around the click.
    std::string click = modifier.empty() ? " click 1" : " keydown " + modifier + " click 1 keyup " + modifier;
    // Without a window manager nothing gives a clicked window the keyboard
    // focus, as a desktop would.
    commandOutput("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " + std::to_string(x) +
                  " " + std::to_string(y) + click);
}

void RunningProgram::clickAnswer(const std::string &question, int index)
{
    int width = 0, height = 0;
    windowSize(question, width, height);
    // Buttons are taken as right-aligned at a pitch of 100 px, 22 px above the bottom. At width
    // 400, index 0 is clicked at x 345 and index 1 at x 245.
    click(question, width - 100 * (index + 1) + 45, height - 22);
}

void RunningProgram::windowSize(const std::string &window, int &width, int &height)
{
    std::string geometry = commandOutput("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
    auto value = [&](const std::string &name) {
        size_t start = geometry.find(name + "=");
        // The number after NAME=; a missing field gives 0.
        return start == std::string::npos ? 0 : std::atoi(geometry.c_str() + start + name.size() + 1);
    };
    width = value("WIDTH");
    height = value("HEIGHT");
}

void RunningProgram::limitFileSize(unsigned long long bytes)
{
    struct rlimit limit;
    // The current limits are read first so that the hard limit is kept. If reading fails, nothing
    // changes.
    if (prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return;
    // Writing past the soft limit raises SIGXFSZ, whose default action was set at spawn.
    limit.rlim_cur = bytes;
    prlimit(pid, RLIMIT_FSIZE, &limit, nullptr);
}

bool RunningProgram::running()
{
    // A negative pid means no program; a status other than −1 means it was reaped before.
    if (pid < 0 || status != -1)
        return false;
    int result;
    // WNOHANG returns 0 while the child runs. A reaped child cannot be waited for again, so its
    // status is kept.
    if (waitpid(pid, &result, WNOHANG) == pid) {
        status = result;
        return false;
    }
    return true;
}

void RunningProgram::pause()
{
    // SIGSTOP cannot be caught or ignored; resume sends SIGCONT.
    kill(pid, SIGSTOP);
}

void RunningProgram::resume()
{
    kill(pid, SIGCONT);
}

int RunningProgram::waitForExit(int seconds)
{
    if (!eventually([&] { return !running(); }, seconds))
        return -1;
    // Returns the exit code, or 128 plus the signal number as a shell would, so SIGKILL gives 137.
    // It returns −1 while the program is still running.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double RunningProgram::cpuSeconds() const
{
    // /proc/PID/stat: the name in parentheses, then the fields from the
    // state on; user and system time are the 12th and 13th after it.
    std::string stat = fileContent("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 11; ++i)
        fields >> field;
    long long userTicks = 0, systemTicks = 0;
    fields >> userTicks >> systemTicks;
    // For example, 250 ticks at 100 ticks a second is 2.5 seconds.
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool RunningProgram::idles(int seconds) const
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Starting above the threshold makes the loop measure at least once.
    double busySeconds = 1;
    // Idle means under 0.05 CPU seconds in one wall-clock second, that is under 5%. The result is
    // false when the time runs out first.
    while (busySeconds > 0.05 && std::chrono::steady_clock::now() < giveUp) {
        double before = cpuSeconds();
        sleep(1);
        busySeconds = cpuSeconds() - before;
    }
    return busySeconds <= 0.05;
}

std::string RunningProgram::out() const
{
    // Read at call time, so it holds what the program has written so far.
    return fileContent(outPath);
}

std::string RunningProgram::err() const
{
    return fileContent(errPath);
}
