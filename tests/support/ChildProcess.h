#ifndef TOLVEX_CHILD_PROCESS_H
#define TOLVEX_CHILD_PROCESS_H

#include <functional>

// Runs work in a child process of its own and returns by how many
// kilobytes the child's peak resident memory grew while it ran (its
// ru_maxrss), or -1 when the child did not end normally.
long peakMemoryGrowthInChild(const std::function<void()> &work);

#endif
