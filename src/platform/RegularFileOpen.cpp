#include "RegularFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when the descriptor is a regular file, whose reads then go without
// O_NONBLOCK: the flag only mattered for the open.
bool regularFileForReading(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}

std::FILE *openRegularFile(const char *path)
{
    if (path == nullptr)
        return nullptr;
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = regularFileForReading(descriptor) ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr)
        close(descriptor);
    return file;
}
