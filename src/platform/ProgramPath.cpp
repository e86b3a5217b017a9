/*
 * Finds the running executable through the /proc/self/exe link, falling back to the first
 * argument.
 */
#include "ProgramPath.h"

#include <climits>
#include <unistd.h>

std::string programPath(const char *firstArgument)
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may mean a cut path.
    if (length > 0 && static_cast<size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(length));
    return firstArgument ? firstArgument : "";
}
