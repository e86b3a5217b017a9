#include "RegularFileOpen.h"

#include <cerrno>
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

// A descriptor for reading the regular file at path, or -1 with errno set;
// anything but a regular file gives EINVAL. O_NONBLOCK keeps the open of a
// named pipe from waiting for a writer.
int openRegularDescriptor(const char *path)
{
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0 && !regularFileForReading(descriptor)) {
        close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

}

std::FILE *openRegularFile(const char *path)
{
    if (path == nullptr)
        return nullptr;
    int descriptor = openRegularDescriptor(path);
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = fdopen(descriptor, "rb");
    if (file == nullptr)
        close(descriptor);
    return file;
}

FileRead readRegularFile(const std::string &path, std::string &content)
{
    int descriptor = openRegularDescriptor(path.c_str());
    if (descriptor < 0)
        return errno == ENOENT ? FileRead::absent : FileRead::unreadable;
    bool read = readToEnd(descriptor, content);
    close(descriptor);
    return read ? FileRead::read : FileRead::unreadable;
}

bool readToEnd(int descriptor, std::string &content)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        content.append(buffer, static_cast<size_t>(got));
    }
}
