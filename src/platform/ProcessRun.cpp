/*
 * Spawns programs without a shell, with standard output sent to /dev/null, and reaps them with
 * bounded waits. startProgram gives a process id that programEnded polls without blocking;
 * waitForProgram repeats that poll every two milliseconds until a deadline, and endProgram and
 * runAndWait build on it, killing a process that outlasts its time and then reaping it.
 */
#include "ProcessRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

// A killed process is gone within milliseconds unless the kernel holds it.
const double killedProcessSeconds = 2;
const auto pollInterval = std::chrono::milliseconds(2);

int exitStatus(int status)
{
    // A process ended by a signal counts as -1, like one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// waitpid, taken up again when a signal breaks it off.
pid_t reap(long process, int &status, int options)
{
    pid_t ended;
    do
        ended = waitpid(static_cast<pid_t>(process), &status, options);
    while (ended < 0 && errno == EINTR);
    return ended;
}

// As programEnded, once the process has ended or the seconds have passed.
std::optional<int> waitForProgram(long process, double seconds)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Polling with WNOHANG, not a blocking waitpid, is what lets the wait give up at the
        // deadline.
        std::optional<int> status = programEnded(process);
        if (status || std::chrono::steady_clock::now() >= giveUp)
            return status;
        std::this_thread::sleep_for(pollInterval);
    }
}

}

long startProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : child;
}

std::optional<int> programEnded(long process)
{
    // The -1 of a failed start thus reads as an ended program, so runAndWait returns -1 at once.
    if (process <= 0)
        return -1;
    int status = 0;
    pid_t ended = reap(process, status, WNOHANG);
    if (ended == 0)
        return std::nullopt;
    // Any other result, such as a failure because the process was already reaped, gives -1.
    return ended == process ? exitStatus(status) : -1;
}

bool endProgram(long process)
{
    // kill(-1) would reach every process of the user.
    if (process <= 0)
        return true;
    kill(static_cast<pid_t>(process), SIGKILL);
    return waitForProgram(process, killedProcessSeconds).has_value();
}

int runAndWait(const std::vector<std::string> &arguments, double seconds)
{
    long process = startProgram(arguments);
    std::optional<int> status = waitForProgram(process, seconds);
    if (status)
        return *status;
    endProgram(process);
    return -1;
}
