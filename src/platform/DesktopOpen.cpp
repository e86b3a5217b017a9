#include "DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

bool openWithDesktop(const std::string &path)
{
    pid_t child;
    char opener[] = "xdg-open";
    char *const arguments[] = {opener, const_cast<char *>(path.c_str()), nullptr};
    if (posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ) != 0)
        return false;
    // Reaped on a thread of its own, so that no zombie is left and the user
    // interface does not wait for the opened program.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}
