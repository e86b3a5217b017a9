#include "FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RegularFileOpen.h"

namespace {

// How a replacement by a renamed temporary file ended; IdentityLost when the
// new file could not have the old one's place or owner, and the file is to
// be rewritten in place.
enum class Renaming { Replaced, Failed, IdentityLost };

// Writes count bytes at the file offset at.
bool writeAll(int descriptor, const char *bytes, size_t count, off_t at)
{
    while (count > 0) {
        ssize_t written = pwrite(descriptor, bytes, count, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        at += written;
    }
    return true;
}

bool isSymbolicLink(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Opens the regular file that path names (through symbolic links) for
// writing, without changing it and without waiting on a named pipe: the open
// itself is the test of whether the process may write it. It is opened for
// reading too where the process may read it, as a rewrite in place needs the
// old content back after a failure. A dangling link gets its target made.
// Anything but a regular file gives -1, and so does a missing file, with
// errno ENOENT. created tells whether the target was made.
int openForWriting(const std::string &path, struct stat &status, bool &created)
{
    const int flags = O_NONBLOCK | O_CLOEXEC;
    int descriptor = open(path.c_str(), flags | O_RDWR);
    if (descriptor < 0 && errno == EACCES)
        descriptor = open(path.c_str(), flags | O_WRONLY);
    if (descriptor < 0 && errno == ENOENT && isSymbolicLink(path)) {
        descriptor = open(path.c_str(), flags | O_RDWR | O_CREAT, 0666);
        created = descriptor >= 0;
    }
    if (descriptor < 0)
        return -1;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

std::string realPathOf(const std::string &path)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string real = resolved;
    free(resolved);
    return real;
}

std::string folderOf(const std::string &path)
{
    size_t separator = path.rfind('/');
    if (separator == std::string::npos)
        return ".";
    return separator == 0 ? "/" : path.substr(0, separator);
}

// Makes the rename itself survive a crash; a folder that cannot be synced
// does not undo a replacement that has already happened.
void syncFolder(const std::string &folder)
{
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

// The mode a file made with open's 0666 would get.
mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the new file the old one's owner, group and mode (the mode last, as
// a change of owner clears the set-ID bits).
bool takeIdentity(int descriptor, const struct stat &old)
{
    struct stat made;
    if (fstat(descriptor, &made) != 0)
        return false;
    bool sameOwner = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (!sameOwner && fchown(descriptor, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(descriptor, old.st_mode & 07777) == 0;
}

Renaming dropTemporary(const std::string &temporary, Renaming outcome)
{
    unlink(temporary.c_str());
    return outcome;
}

// Writes content to a new file beside target and renames it over target;
// old is the status of the file it replaces, none for a new file.
Renaming replaceByRename(const std::string &target, const std::string &content, const struct stat *old)
{
    std::string temporary = target + ".XXXXXX";
    int descriptor = mkostemp(&temporary[0], O_CLOEXEC);
    if (descriptor < 0)
        return Renaming::IdentityLost;
    bool identity = old != nullptr ? takeIdentity(descriptor, *old) : fchmod(descriptor, newFileMode()) == 0;
    if (!identity) {
        close(descriptor);
        return dropTemporary(temporary, Renaming::IdentityLost);
    }
    bool written = writeAll(descriptor, content.data(), content.size(), 0) && fsync(descriptor) == 0;
    if (close(descriptor) != 0 || !written)
        return dropTemporary(temporary, Renaming::Failed);
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return dropTemporary(temporary, Renaming::IdentityLost);
    syncFolder(folderOf(target));
    return Renaming::Replaced;
}

// Puts the old content back after a failed rewrite: its start, where the
// start may have been overwritten, then its size. A start that cannot be
// written back keeps the size that goes with what the file holds: cut to the
// old size, new content written whole would lose its end or gain zeros.
void restoreInPlace(int descriptor, const std::string &old, bool startTouched)
{
    if (startTouched && !writeAll(descriptor, old.data(), old.size(), 0))
        return;
    ftruncate(descriptor, static_cast<off_t>(old.size()));
    fsync(descriptor);
}

// Rewrites the open file, which holds old, from its start. A longer content
// first grows the file at its old end, synced, so that a disk without room
// fails the save before the old content is touched, on every file system,
// whether it can reserve space or not. After a failure at any step the file
// holds old again, unless old cannot be written back.
bool rewriteInPlace(int descriptor, const std::string &old, const std::string &content)
{
    size_t oldSize = old.size();
    bool grown = content.size() <= oldSize ||
                 (writeAll(descriptor, content.data() + oldSize, content.size() - oldSize,
                           static_cast<off_t>(oldSize)) &&
                  fsync(descriptor) == 0);
    bool written = grown && writeAll(descriptor, content.data(), std::min(content.size(), oldSize), 0) &&
                   ftruncate(descriptor, static_cast<off_t>(content.size())) == 0 && fsync(descriptor) == 0;
    if (!written)
        restoreInPlace(descriptor, old, grown);
    return written;
}

// A file that cannot be read is not rewritten in place, as it could not be
// put back after a failure. Nothing has moved the descriptor from the start.
bool writeInPlace(int descriptor, const std::string &content)
{
    std::string old;
    return readToEnd(descriptor, old) && rewriteInPlace(descriptor, old, content);
}

}

bool replaceFile(const std::string &path, const std::string &content)
{
    struct stat old;
    bool created = false;
    int descriptor = openForWriting(path, old, created);
    if (descriptor < 0)
        return errno == ENOENT && !isSymbolicLink(path) &&
               replaceByRename(path, content, nullptr) == Renaming::Replaced;
    std::string target = realPathOf(path);
    Renaming renaming = Renaming::IdentityLost;
    if (old.st_nlink == 1 && !target.empty())
        renaming = replaceByRename(target, content, &old);
    bool replaced = renaming == Renaming::Replaced ||
                    (renaming == Renaming::IdentityLost && writeInPlace(descriptor, content));
    bool saved = close(descriptor) == 0 && replaced;
    // The target that a dangling link led to goes again: the link leads
    // nowhere, as before the save.
    if (created && !saved)
        unlink(target.c_str());
    return saved;
}
