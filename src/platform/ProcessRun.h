#ifndef TOLVEX_PROCESS_RUN_H
#define TOLVEX_PROCESS_RUN_H

#include <optional>
#include <string>
#include <vector>

// Programs run with these arguments, the first being the program (looked up
// on PATH when it holds no "/"). No shell sees the arguments. Their standard
// output goes to /dev/null, their standard error stays the console's. An
// exit status is -1 when the program could not be started or did not exit
// normally. Every wait for a program has a bound.

// Starts the program without waiting for it: its process, or -1 when it
// could not be started. The process must be reaped, by programEnded or
// endProgram.
long startProgram(const std::vector<std::string> &arguments);
// Nothing while the process runs; once it has ended, its exit status, and
// the process is reaped.
std::optional<int> programEnded(long process);
// Kills the process now and reaps it. False when it was still not gone
// after a second or two, held in the kernel, and stays unreaped.
bool endProgram(long process);

// Starts the program and waits at most the seconds for it to end: its exit
// status, or -1 when it ran longer and was ended.
int runAndWait(const std::vector<std::string> &arguments, double seconds);

#endif
