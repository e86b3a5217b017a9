/*
 * Makes FIFOs and runs a body under a watchdog thread. After a deadline, the watchdog opens and
 * closes each pipe's write end again and again so that blocked readers get end of file. The body's
 * result or exception comes back on the calling thread, and done, set under the mutex, tells the
 * watchdog to stop.
 */
#include "NamedPipes.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

void makeNamedPipe(const std::string &path)
{
    if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the named pipe " + path);
}

bool endsWithoutWaitingForPipes(const std::vector<std::string> &pipes, const std::function<void()> &body,
                                int seconds)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, timedOut = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns at once when the body ended within the time.
        if (ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; }))
            return;
        timedOut = true;
        // Opens the pipes again every 10 ms, checking done each time, until the body ends.
        while (!ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; })) {
            for (const std::string &pipe : pipes) {
                // Succeeds only while a reader has the pipe open.
                int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                // A non-blocking open for writing fails while no reader has the pipe open, so
                // nothing is written.
                if (writer >= 0)
                    close(writer);
            }
        }
    });
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        // The exception is held so the watchdog is joined first; destroying a joinable std::thread
        // would end the process.
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    if (failure)
        std::rethrow_exception(failure);
    return !timedOut;
}
