#ifndef TOLVEX_DESKTOP_OPEN_H
#define TOLVEX_DESKTOP_OPEN_H

#include <string>

// Opens path in the program that the desktop associates with it, without
// waiting for that program. The path is handed over as one argument and
// never reaches a shell. False when xdg-open could not be started.
bool openWithDesktop(const std::string &path);

#endif
