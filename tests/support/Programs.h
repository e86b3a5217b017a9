#ifndef TOLVEX_PROGRAMS_H
#define TOLVEX_PROGRAMS_H

#include <string>
#include <vector>

// Runs a program (found on PATH when the name has no "/") with these
// arguments, without a shell, and waits for it. Its standard output goes to
// /dev/null, its standard error stays. The exit status, or -1 when it could
// not be started, did not exit normally, or ran for over a minute and was
// ended.
int runProgram(const std::vector<std::string> &arguments);

#endif
