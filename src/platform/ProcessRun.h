#ifndef TOLVEX_PROCESS_RUN_H
#define TOLVEX_PROCESS_RUN_H

#include <string>
#include <vector>

// Runs a program with these arguments, the first being the program (looked
// up on PATH when it holds no "/"), and waits for it to end. No shell sees
// the arguments. Its standard output goes to /dev/null, its standard error
// stays the console's. The exit status, or -1 when it could not be started
// or did not exit normally.
int runAndWait(const std::vector<std::string> &arguments);

#endif
