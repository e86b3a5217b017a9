#include "ProcessRun.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

int exitStatus(int status)
{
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
    if (process < 0)
        return -1;
    int status = 0;
    pid_t ended = reap(process, status, WNOHANG);
    if (ended == 0)
        return std::nullopt;
    return ended == process ? exitStatus(status) : -1;
}

int waitForProgram(long process)
{
    if (process < 0)
        return -1;
    int status = 0;
    return reap(process, status, 0) == process ? exitStatus(status) : -1;
}

int runAndWait(const std::vector<std::string> &arguments)
{
    return waitForProgram(startProgram(arguments));
}
