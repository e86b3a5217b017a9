/*
 * Reads file status through stat, which follows symbolic links, and turns a time in seconds into a
 * UTC calendar date.
 */
#include "PathStatus.h"

#include <sys/stat.h>
#include <time.h>

PathStatus readPathStatus(const std::string &path)
{
    PathStatus status;
    struct stat info;
    // On failure every field keeps its default, so readable, directory and regularFile are all
    // false.
    if (stat(path.c_str(), &info) != 0)
        return status;
    status.readable = true;
    status.directory = S_ISDIR(info.st_mode);
    status.regularFile = S_ISREG(info.st_mode);
    status.modificationTime = info.st_mtime;
    return status;
}

bool pathIsDirectory(const std::string &path)
{
    return readPathStatus(path).directory;
}

bool pathIsRegularFile(const std::string &path)
{
    return readPathStatus(path).regularFile;
}

bool pathsLeadToSameObject(const std::string &first, const std::string &second)
{
    struct stat a, b;
    // Two paths name one object only when both device and inode numbers match.
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool utcCalendarDate(long long time, int &day, int &month, int &year)
{
    time_t seconds = static_cast<time_t>(time);
    struct tm calendar;
    if (gmtime_r(&seconds, &calendar) == nullptr)
        return false;
    day = calendar.tm_mday;
    // tm_mon counts months from zero and tm_year years since 1900, hence the corrections.
    month = calendar.tm_mon + 1;
    year = calendar.tm_year + 1900;
    return true;
}
