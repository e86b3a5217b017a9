#include "ChildProcess.h"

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

}

long peakMemoryGrowthInChild(const std::function<void()> &work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        long before = peakKilobytes();
        work();
        long growth = peakKilobytes() - before;
        ssize_t written = write(channel[1], &growth, sizeof growth);
        // No exit handlers or destructors of the parent's objects run here.
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(channel[1]);
    long growth = -1;
    if (pid < 0 || read(channel[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(channel[0]);
    int status = 0;
    if (pid > 0 && (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        growth = -1;
    return growth;
}
