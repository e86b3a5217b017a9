/*
 * Finds and ends processes that tests leave behind on Linux, reading process ids from files and
 * process states from /proc. stateOf parses /proc/PID/stat for runningChildren. Orphaned
 * grandchildren count as children only after adoptOrphans has been called. killLeftOver checks
 * each id with processGone and hands the ones still there to endProgram.
 */
#include "LeftProcesses.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

#include "TestFiles.h"
#include "platform/ProcessRun.h"

namespace {

// The state letter and the parent of a process, from /proc/PID/stat; the
// state is 0 when the process is gone.
struct ProcessState {
    char state = 0;
    int parent = 0;
};

ProcessState stateOf(const std::string &pid)
{
    ProcessState result;
    std::string stat = fileContent("/proc/" + pid + "/stat");  // empty once gone
    // The name in parentheses may itself contain spaces or ')', so the fields start after the last
    // one.
    size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return result;
    std::istringstream fields(stat.substr(nameEnd + 1));
    fields >> result.state >> result.parent;
    return result;
}

}

std::vector<int> processIdsIn(const std::string &path)
{
    std::vector<int> pids;
    if (!fileExists(path))
        return pids;
    std::istringstream lines(fileContent(path));
    for (int pid; lines >> pid;)
        pids.push_back(pid);
    return pids;
}

bool processGone(int pid)
{
    // Signal 0 only checks that the process exists. EPERM also means it is there; only ESRCH means
    // it is gone.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

void killLeftOver(const std::vector<int> &pids)
{
    for (int pid : pids)
        if (!processGone(pid))
            endProgram(pid);
}

void adoptOrphans()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<int> runningChildren()
{
    std::vector<int> children;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ProcessState process = stateOf(name);
        // Zombies have already ended, and state 0 means the process vanished during the scan.
        if (process.parent == getpid() && process.state != 'Z' && process.state != 0)
            children.push_back(std::stoi(name));
    }
    return children;
}
