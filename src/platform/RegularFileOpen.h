#ifndef TOLVEX_REGULAR_FILE_OPEN_H
#define TOLVEX_REGULAR_FILE_OPEN_H

#include <cstdio>
#include <string>

// Opens path for reading as raw bytes when it is a regular file, with the
// type checked on the opened descriptor itself. A named pipe, a device or a
// folder is refused without waiting for a writer: the result is null, as for
// a file that does not exist or a null path. The caller closes the stream
// with fclose.
std::FILE *openRegularFile(const char *path);

// How reading a whole file ended: absent when nothing is at the path (a
// symbolic link that leads nowhere included), unreadable for every other
// reason the file could not be read to its end: no permission, no regular
// file, a failed read.
enum class FileRead { read, absent, unreadable };

// Reads the whole regular file at path into content, refusing what
// openRegularFile refuses.
FileRead readRegularFile(const std::string &path, std::string &content);

// Appends to content what the open descriptor holds from its position to
// its end; false when a read failed.
bool readToEnd(int descriptor, std::string &content);

#endif
