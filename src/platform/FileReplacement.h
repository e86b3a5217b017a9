#ifndef TOLVEX_FILE_REPLACEMENT_H
#define TOLVEX_FILE_REPLACEMENT_H

#include <string>

// Replaces the file at path by content, all or nothing: the content goes to a
// temporary file beside it, is flushed to the disk, and is renamed over path
// only when every byte was written. On failure path is untouched, the
// temporary file is gone, and the result is false.
bool replaceFile(const std::string &path, const std::string &content);

#endif
