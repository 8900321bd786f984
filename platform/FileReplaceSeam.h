// The test seam of the file replacement: the system calls its units make on files (a table of
// them, ECall), each of which a test may fail, cut short or stop there; and, above them, the
// steps of a write in place and of a new file's way to the old one's place, announced before
// the calls they name. The sync hook is the seam's view of the syncs alone.
#pragma once

#include <cstdint>
#include <functional>

namespace FileReplace
{
// The system calls of the units on files and folders, each made through one wrapper that goes
// on after EINTR (SystemCalls.h).
enum class ECall
{
    Open,        // open, openat (name: the name opened)
    Read,        // pread (offset, length)
    Write,       // pwrite (offset, length)
    Truncate,    // ftruncate (length: the new size)
    Allocate,    // fallocate (offset, length)
    Sync,        // fsync
    Rename,      // renameat (name: the new name)
    Link,        // linkat (name: the new name)
    Unlink,      // unlinkat (name)
    Lock,        // fcntl F_OFD_SETLK
    Chmod,       // fchmod, fchmodat (length: the mode; name: the name, none for fchmod)
    Chown,       // fchown
    Stat,        // fstat, fstatat (name: the name looked at, none for fstat)
    Access,      // faccessat (name)
    ReadLink,    // readlinkat (name: the link)
    MakeFolder,  // mkdirat (name: the folder made; length: its mode)
    ListAttributes,   // listxattr, flistxattr (name: the path, none for flistxattr)
    GetAttribute,     // getxattr, fgetxattr (name: the attribute)
    SetAttribute,     // fsetxattr (name: the attribute; length: its size)
    RemoveAttribute,  // fremovexattr (name: the attribute)
    Generation,  // ioctl FS_IOC_GETVERSION
    Seek,        // lseek (offset; length: SEEK_DATA or SEEK_HOLE)
    CopyRange,   // copy_file_range (fd: the file copied into; offset there, length)
    WriteBack,   // sync_file_range
    ReadFolder,  // the names of a folder read (getdents)
};
struct SCall
{
    ECall call;
    int fd = -1;           // the file or the folder the call is on
    uint64_t offset = 0;
    uint64_t length = 0;   // a read, a write or a range copy may be cut shorter by the hook
    const char* name = nullptr;
};
// Called before each call; a result other than 0 fails it with that errno, as the system would
// (EINTR: the call is made again, and the hook called again).
// The hook may stop the process there (a test kills it), or make a read or write shorter: the
// caller then goes on as after a short one. NULL: none.
using CallHook = std::function<int(SCall& call)>;
void SetCallHook(CallHook hook);
// The call through the hook: 0 or the errno it fails the call with.
int CallThroughSeam(SCall& call);

// The steps of a write in place, and of a new file's way to the old one's place, for the test
// hook. Each is announced just before the system call it names.
enum class EStep
{
    Reserve,      // fallocate of room for the new bytes (bytes: the size reserved)
    KeepOld,      // the old bytes copied aside (bytes: the old size)
    SyncCopy,     // the copy's fsync, then its name and its folder's fsync
    Write,        // one piece of the new bytes into the file, or into a new file (bytes: those
                  // written before it)
    Cut,          // ftruncate to the new size (bytes: the new size)
    Sync,         // the file's fsync
    RemoveCopy,   // the copy unlinked
    PutBack,      // the old bytes written back (bytes: the old size)
    SyncPutBack,  // the file's fsync after the put-back
    SyncNew,      // a new file's fsync before it takes the old one's place
    Rename,       // the new file renamed over the old one
    SyncFolder,   // the new file's folder synced once the file has its name
    SyncFileSystem,   // one sync of a whole file system that new files were put on unsynced
};

// Called before each step; a result other than 0 fails the step with that errno, as the system
// would. NULL: none. For the tests of both programs.
using StepHook = std::function<int(EStep step, uint64_t bytes)>;
void SetStepHook(StepHook hook);
// false: new files are made as on a file system without unnamed files. For the tests.
void SetUnnamedFiles(bool allowed);
// Runs the hook (and the object's own, where given) for a step: 0 or the errno it fails with.
int Announce(const StepHook* own, EStep step, uint64_t bytes);

// Every sync of a save (its file, the new file, the kept copy and its record, their folders)
// goes through here: fsync, or the errno the sync hook fails it with. For the tests: the hook
// sees each sync and the file it syncs; NULL: none.
int SyncFile(int fd);
using SyncHook = std::function<int(int fd)>;
void SetSyncHook(SyncHook hook);
// The whole file system that fd lies on synced (syncfs), announced as EStep::SyncFileSystem and
// through the sync hook as SyncFile: 0 or the errno.
int SyncFileSystem(int fd);
} // namespace FileReplace
