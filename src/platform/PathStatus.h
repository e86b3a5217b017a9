#ifndef TOLVEX_PATH_STATUS_H
#define TOLVEX_PATH_STATUS_H

#include <string>

// What the file system says about one path.
struct PathStatus {
    bool readable = false;   // the status could be read
    bool directory = false;
    bool regularFile = false;
    long long modificationTime = 0;  // seconds since 1970-01-01 UTC
};

PathStatus readPathStatus(const std::string &path);

// True when the status of path can be read and it is a folder.
bool pathIsDirectory(const std::string &path);

// True when the status of path can be read and it is a regular file.
bool pathIsRegularFile(const std::string &path);

// True when both paths lead to the same file system object.
bool pathsLeadToSameObject(const std::string &first, const std::string &second);

// The calendar date of a time in UTC, whatever the local time zone.
bool utcCalendarDate(long long time, int &day, int &month, int &year);

#endif
