#ifndef TOLVEX_FILE_REPLACEMENT_H
#define TOLVEX_FILE_REPLACEMENT_H

#include <string>

// Replaces the content of the file at path, which the process must be
// allowed to write (a file that it may not write stays as it is, and the
// result is false). A symbolic link is followed and its target replaced.
//
// The content goes to a temporary file of its own name beside the target, is
// synced to the disk and renamed over the target, with the old file's mode,
// owner and group: on failure the old file is whole and the temporary file
// gone. Where a new file cannot keep the old one's identity (the folder may
// not be written, the file has further hard links, its owner or group cannot
// be given to a new file) the file is rewritten in place instead: a longer
// content first grows the file at its old end, and only once the disk holds
// that part is the start overwritten. The old content is read first, and a
// failure at any step puts it back whole, so a file that the process may not
// read is never rewritten in place. A dangling link's target that a failed
// save made is removed again. True only when the whole content reached the
// disk.
bool replaceFile(const std::string &path, const std::string &content);

#endif
