/*
 * Starts a program found on PATH, with its standard output and error opened on /dev/null, and
 * keeps its process id only when spawning succeeded. stop and the destructor share the ended flag,
 * so the program is signalled and reaped at most once.
 */
#include "BackgroundProgram.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

BackgroundProgram::BackgroundProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    // When the spawn fails, pid stays -1, so started() is false and stop does nothing.
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram()
{
    stop();
}

void BackgroundProgram::stop()
{
    if (pid < 0 || ended)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ended = true;
}
