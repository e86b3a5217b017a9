#ifndef TOLVEX_DIRECTORY_CREATION_H
#define TOLVEX_DIRECTORY_CREATION_H

#include <string>

// Creates one folder, readable by all and writable by its owner. False when
// it could not be created (for instance because it exists already).
bool makeDirectory(const std::string &path);

#endif
