#ifndef TOLVEX_REGULAR_FILE_OPEN_H
#define TOLVEX_REGULAR_FILE_OPEN_H

#include <cstdio>

// Opens path for reading as raw bytes when it is a regular file, with the
// type checked on the opened descriptor itself. A named pipe, a device or a
// folder is refused without waiting for a writer: the result is null, as for
// a file that does not exist or a null path. The caller closes the stream
// with fclose.
std::FILE *openRegularFile(const char *path);

#endif
