#ifndef TOLVEX_NAMED_PIPES_H
#define TOLVEX_NAMED_PIPES_H

#include <functional>
#include <string>
#include <vector>

// Makes a named pipe (FIFO) at path, which nothing writes to.
void makeNamedPipe(const std::string &path);

// Runs body on this thread and tells whether it ended within the time. A
// reader that waits for a writer of one of pipes would block for ever: once
// the time is up, the write end of every pipe is opened and closed again and
// again until body ends, so that such a reader reads an end of file and the
// test fails instead of hanging.
bool endsWithoutWaitingForPipes(const std::vector<std::string> &pipes, const std::function<void()> &body,
                                int seconds = 10);

#endif
