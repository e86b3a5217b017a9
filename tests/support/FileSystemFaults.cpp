#include "FileSystemFaults.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Programs.h"

bool makeFallocateFail(int error)
{
    // The test's own process makes native system calls only, so the number
    // alone names fallocate.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
