#include "ChildProcess.h"

#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs child in a child process of its own with the write end of a pipe;
// received gets all that came through the pipe. False when the child did not
// exit with status 0.
bool runInChild(const std::function<bool(int channel)> &child, std::string &received)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    // What the parent has buffered must not be written twice.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        bool done = child(channel[1]);
        // No exit handlers or destructors of the parent's objects run here.
        _exit(done ? 0 : 1);
    }
    close(channel[1]);
    char buffer[4096];
    ssize_t count;
    while (pid > 0 && (count = read(channel[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<size_t>(count));
    close(channel[0]);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

long peakMemoryGrowthInChild(const std::function<void()> &work)
{
    std::string received;
    bool done = runInChild(
        [&](int channel) {
            long before = peakKilobytes();
            work();
            long growth = peakKilobytes() - before;
            return write(channel, &growth, sizeof growth) == sizeof growth;
        },
        received);
    long growth;
    if (!done || received.size() != sizeof growth)
        return -1;
    received.copy(reinterpret_cast<char *>(&growth), sizeof growth);
    return growth;
}

std::string outputInChild(const std::function<void()> &work)
{
    std::string received;
    runInChild(
        [&](int channel) {
            if (dup2(channel, STDOUT_FILENO) < 0 || dup2(channel, STDERR_FILENO) < 0)
                return false;
            close(channel);
            work();
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            return true;
        },
        received);
    return received;
}
