#ifndef TOLVEX_PROGRAM_PATH_H
#define TOLVEX_PROGRAM_PATH_H

#include <string>

// The full path of the running program; firstArgument when the system
// cannot tell it.
std::string programPath(const char *firstArgument);

#endif
