#ifndef TOLVEX_CHILD_PROCESS_H
#define TOLVEX_CHILD_PROCESS_H

#include <functional>
#include <string>

// Runs work in a child process of its own and returns by how many
// kilobytes the child's peak resident memory grew while it ran (its
// ru_maxrss), or -1 when the child did not end normally.
long peakMemoryGrowthInChild(const std::function<void()> &work);

// Runs work in a child process of its own and returns what it wrote to its
// standard output and standard error (the file descriptors, both into one
// text in the order written).
std::string outputInChild(const std::function<void()> &work);

#endif
