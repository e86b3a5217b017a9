#include "FileSystemFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Programs.h"

namespace {

// One filter of the calling thread: load the call's number, then one test
// per number, each answering with verdict on a match; everything else is
// allowed. The test's own process makes native system calls only, so the
// numbers alone name the calls.
bool installFilter(const std::vector<long> &numbers, unsigned verdict, unsigned flags, int &listener)
{
    std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
    for (long number : numbers) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, verdict));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    listener = static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
    return listener >= 0;
}

// The system calls of each kind of file call.
struct CallKind {
    FileCall kind;
    std::vector<long> numbers;
};

const std::vector<CallKind> &callKinds()
{
    static const std::vector<CallKind> kinds = {
        {fileRead, {__NR_read, __NR_pread64, __NR_readv, __NR_preadv, __NR_preadv2}},
        {fileWrite, {__NR_write, __NR_pwrite64, __NR_writev, __NR_pwritev, __NR_pwritev2}},
        {fileSync, {__NR_fsync, __NR_fdatasync}},
        {fileTruncate, {__NR_ftruncate}},
    };
    return kinds;
}

std::vector<long> callNumbers(unsigned calls)
{
    std::vector<long> numbers;
    for (const CallKind &kind : callKinds())
        if (calls & kind.kind)
            numbers.insert(numbers.end(), kind.numbers.begin(), kind.numbers.end());
    return numbers;
}

unsigned kindOf(long number)
{
    for (const CallKind &kind : callKinds())
        if (std::find(kind.numbers.begin(), kind.numbers.end(), number) != kind.numbers.end())
            return kind.kind;
    return 0;
}

struct FileCallFault {
    dev_t device;
    ino_t inode;
    unsigned calls;
    int nth;
    int error;
    unsigned thenCalls;
};

// The held calls share the answering thread's descriptors: the first
// argument of each of them is the descriptor it acts on.
bool actsOnTheFile(const struct seccomp_notif &call, const FileCallFault &fault)
{
    struct stat status;
    return fstat(static_cast<int>(call.data.args[0]), &status) == 0 && status.st_dev == fault.device &&
           status.st_ino == fault.inode;
}

// Whether the call fails: the nth of the counted kinds, or one of the later
// kinds once that has failed.
bool fails(const struct seccomp_notif &call, const FileCallFault &fault, int &seen, bool &nthFailed)
{
    if (!actsOnTheFile(call, fault))
        return false;
    unsigned kind = kindOf(call.data.nr);
    if ((kind & fault.calls) && (fault.nth == 0 || ++seen == fault.nth)) {
        nthFailed = true;
        return true;
    }
    return nthFailed && (kind & fault.thenCalls) != 0;
}

void answerFileCalls(int listener, FileCallFault fault)
{
    bool nthFailed = false;
    for (int seen = 0;;) {
        struct seccomp_notif call = {};
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
            if (errno == EINTR || errno == ENOENT)
                continue;
            return;
        }
        struct seccomp_notif_resp answer = {};
        answer.id = call.id;
        if (fails(call, fault, seen, nthFailed))
            answer.error = -fault.error;
        else
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
}

}

bool makeFallocateFail(int error)
{
    int unused = 0;
    return installFilter({__NR_fallocate}, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA), 0,
                         unused);
}

bool fallocateFailuresCanBeMade()
{
    pid_t child = fork();
    if (child == 0) {
        // Without the filter, fallocate on no descriptor fails with EBADF.
        bool made = makeFallocateFail(ENOSYS) && fallocate(-1, 0, 0, 1) != 0 && errno == ENOSYS;
        _exit(made ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The answering thread is made before the filter, which therefore holds
// none of its own calls; it gets the filter's descriptor once there is one.
bool makeFileCallFail(const std::string &path, unsigned calls, int nth, int error, unsigned thenCalls)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    std::promise<int> listenerMade;
    FileCallFault fault = {status.st_dev, status.st_ino, calls, nth, error, thenCalls};
    std::thread([fault, listener = listenerMade.get_future()]() mutable {
        int made = listener.get();
        if (made >= 0)
            answerFileCalls(made, fault);
    }).detach();
    int listener = -1;
    bool installed =
        installFilter(callNumbers(calls | thenCalls), SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER, listener);
    listenerMade.set_value(installed ? listener : -1);
    return installed;
}

bool fileCallFailuresCanBeMade()
{
    pid_t child = fork();
    if (child == 0) {
        // Only the second write to /dev/null fails.
        bool made = makeFileCallFail("/dev/null", fileWrite, 2, ENOSPC);
        int descriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
        bool failsAsMade = made && descriptor >= 0 && write(descriptor, "a", 1) == 1 && write(descriptor, "b", 1) < 0 &&
                           errno == ENOSPC && write(descriptor, "c", 1) == 1;
        std::_Exit(failsAsMade ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LoopExt2::LoopExt2(const std::string &image, const std::string &mountPoint, int kibibytes)
    : mountPoint(mountPoint)
{
    if (geteuid() != 0) {
        whyNot = "mounting a file system needs root";
        return;
    }
    // No blocks reserved for root, so that the test, run as root, fills the disk as a user would.
    if (runProgram({"mkfs.ext2", "-q", "-F", "-m", "0", image, std::to_string(kibibytes)}) != 0) {
        whyNot = "mkfs.ext2 (e2fsprogs) could not make the file system";
        return;
    }
    if (runProgram({"mount", "-o", "loop", image, mountPoint}) != 0)
        whyNot = "this machine does not let the test mount a loop device";
}

LoopExt2::~LoopExt2()
{
    if (whyNot.empty())
        runProgram({"umount", mountPoint});
}

long long fillFileSystem(const std::string &path)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return 0;
    std::vector<char> chunk(1024, 'f');
    long long total = 0;
    for (ssize_t written; (written = write(descriptor, chunk.data(), chunk.size())) > 0;)
        total += written;
    fsync(descriptor);
    close(descriptor);
    return total;
}
