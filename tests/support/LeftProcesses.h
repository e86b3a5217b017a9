#ifndef TOLVEX_LEFT_PROCESSES_H
#define TOLVEX_LEFT_PROCESSES_H

#include <string>
#include <vector>

// What is left of processes that a test had started, or that programs
// under test started.

// The process ids written one a line into the file; none when it is missing.
std::vector<int> processIdsIn(const std::string &path);
// True when no process has this id any more, not even one ended and not reaped.
bool processGone(int pid);
// Kills those of the processes that are still there, reaping the children
// of this process among them: what a failed test leaves behind.
void killLeftOver(const std::vector<int> &pids);

// From now on, processes whose parents end under this process become its
// children instead of init's, so that runningChildren sees them.
void adoptOrphans();
// The children of this process that have not ended.
std::vector<int> runningChildren();

#endif
