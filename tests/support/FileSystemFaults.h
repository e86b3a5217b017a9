#ifndef TOLVEX_FILE_SYSTEM_FAULTS_H
#define TOLVEX_FILE_SYSTEM_FAULTS_H

#include <string>

// From here on, in the calling process and its children, every fallocate
// fails with error, as it does on a file system that cannot reserve space
// (EOPNOTSUPP) or in a sandbox (ENOSYS). Uses a seccomp filter of the
// kernel; false where the process cannot install one. Meant for a child
// process of a test.
bool makeFallocateFail(int error);

// Whether makeFallocateFail works here; tried in a child process.
bool fallocateFailuresCanBeMade();

// The kinds of call on a file that makeFileCallFail can make fail.
enum FileCall : unsigned { fileRead = 1, fileWrite = 2, fileSync = 4, fileTruncate = 8 };

// From here on, in the calling thread, the nth call (counted from 1; 0 for
// every one) of the kinds in calls that acts on the file at path fails with
// error, and so does every later call of the kinds in thenCalls; every other
// call goes on as it is. path must exist, and the calls are told apart by
// the file their descriptor leads to. The kernel holds each
// call of those kinds (a seccomp filter that notifies) until a thread made
// for it answers. Meant for a child process of a test, which is to end with
// std::_Exit: exit handlers may make calls that no one answers any more.
// False where the filter cannot be installed.
bool makeFileCallFail(const std::string &path, unsigned calls, int nth, int error, unsigned thenCalls = 0);

// Whether makeFileCallFail works here; tried in a child process.
bool fileCallFailuresCanBeMade();

// A small ext2 file system, which has no fallocate, made in an image file
// and mounted through a loop device; unmounted when the object goes. Needs
// root and a machine that lets it mount a loop device.
class LoopExt2 {
public:
    LoopExt2(const std::string &image, const std::string &mountPoint, int kibibytes);
    ~LoopExt2();
    LoopExt2(const LoopExt2 &) = delete;
    LoopExt2 &operator=(const LoopExt2 &) = delete;

    // Empty when the file system is mounted, else why it is not.
    const std::string &failure() const { return whyNot; }

private:
    std::string mountPoint;
    std::string whyNot;
};

// Writes to path until the file system is full; returns the bytes written.
long long fillFileSystem(const std::string &path);

#endif
