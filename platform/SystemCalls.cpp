/*
 * Passes Linux file calls through the test seam and repeats them while they fail with EINTR. A
 * wrapper describes its call in an SCall and gives it, with a lambda making the real call, to
 * Done, Counted or Made. Done turns the outcome into 0 or the errno; the other two hand back the
 * raw result and leave errno for the caller. GiveMode, ReadAllAt, WriteAllAt and ReadFolder are
 * built on these wrappers, so their steps meet the seam too, except for ReadFolder's directory
 * stream calls and its close.
 */
#include "platform/SystemCalls.h"

#include "platform/FileReplaceSeam.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileReplace::Sys
{
namespace
{
// The call as the seam and then the system give it, made again after EINTR from either (the
// hook sees it again, as the system would): what it gives, -1 with errno. call makes it as the
// hook left it (a read or write cut shorter).
template <typename Call>
auto Made(const SCall& asked, Call call)
{
    for (;;) {
        // A fresh copy for each attempt, so a length the hook cut in one round does not carry over
        // into the next.
        SCall seen = asked;
        // Starts at -1 so that an error from the seam meets the same test below as a failed system
        // call.
        decltype(call(seen)) result = -1;
        if (const int error = CallThroughSeam(seen); error != 0)
            errno = error;
        else
            result = call(seen);
        // The result is tested first because success leaves errno as it was: an old EINTR there
        // must not repeat a call that worked.
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// 0 or the errno of a call that gives 0 or -1.
template <typename Call>
int Done(const SCall& asked, Call call)
{
    // The lambda takes no SCall, so a length changed by the hook has no effect on calls made this
    // way or through Counted.
    return Made(asked, [&](const SCall&) { return call(); }) == 0 ? 0 : errno;
}

// A call that gives a descriptor or a count, -1 with errno.
template <typename Call>
auto Counted(const SCall& asked, Call call)
{
    return Made(asked, [&](const SCall&) { return call(); });
}

// The hook can only lower the size, never raise it past the caller's buffer: for size 4096, a
// length of 100 gives 100 and a length of 5000 gives 4096.
size_t Shortened(const SCall& seen, size_t size)
{
    return seen.length < size ? static_cast<size_t>(seen.length) : size;
}

// The lock of type (F_WRLCK, F_RDLCK) on the whole open file description, taken at once.
int LockAsked(int fd, short type)
{
    // Zeroed start and length, counted from SEEK_SET, cover the whole file however far it grows.
    // F_OFD_SETLK also requires l_pid to be 0, and it fails at once instead of waiting.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return Done({ECall::Lock, fd, 0, 0, nullptr}, [&] { return ::fcntl(fd, F_OFD_SETLK, &lock); });
}
} // namespace

int Openat(int folderFd, const char* name, int flags, mode_t mode)
{
    return Counted({ECall::Open, folderFd, 0, 0, name}, [&] { return ::openat(folderFd, name, flags, mode); });
}

ssize_t Pread(int fd, void* into, size_t size, uint64_t offset)
{
    return Made({ECall::Read, fd, offset, size, nullptr},
                [&](const SCall& seen) { return ::pread(fd, into, Shortened(seen, size), static_cast<off_t>(offset)); });
}

ssize_t Pwrite(int fd, const void* bytes, size_t size, uint64_t offset)
{
    return Made({ECall::Write, fd, offset, size, nullptr},
                [&](const SCall& seen) { return ::pwrite(fd, bytes, Shortened(seen, size), static_cast<off_t>(offset)); });
}

int Ftruncate(int fd, uint64_t size)
{
    // The new size travels in the SCall's length, as the mode does for the chmod and mkdir calls.
    return Done({ECall::Truncate, fd, 0, size, nullptr}, [&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

int Fallocate(int fd, int mode, uint64_t offset, uint64_t length)
{
    return Done({ECall::Allocate, fd, offset, length, nullptr},
                [&] { return ::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length)); });
}

int Fsync(int fd)
{
    return Done({ECall::Sync, fd, 0, 0, nullptr}, [&] { return ::fsync(fd); });
}

int Renameat(int fromFolderFd, const char* from, int toFolderFd, const char* to)
{
    // The seam is told the target folder and name only, not the source; Linkat does the same.
    return Done({ECall::Rename, toFolderFd, 0, 0, to}, [&] { return ::renameat(fromFolderFd, from, toFolderFd, to); });
}

int Linkat(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags)
{
    return Done({ECall::Link, toFolderFd, 0, 0, to}, [&] { return ::linkat(fromFolderFd, from, toFolderFd, to, flags); });
}

int Unlinkat(int folderFd, const char* name)
{
    return Done({ECall::Unlink, folderFd, 0, 0, name}, [&] { return ::unlinkat(folderFd, name, 0); });
}

int Lock(int fd)
{
    return LockAsked(fd, F_WRLCK);
}

int Fchmod(int fd, mode_t mode)
{
    return Done({ECall::Chmod, fd, 0, mode, nullptr}, [&] { return ::fchmod(fd, mode); });
}

int Fchmodat(int folderFd, const char* name, mode_t mode)
{
    return Done({ECall::Chmod, folderFd, 0, mode, name}, [&] { return ::fchmodat(folderFd, name, mode, 0); });
}

int Fchown(int fd, uid_t uid, gid_t gid)
{
    return Done({ECall::Chown, fd, 0, 0, nullptr}, [&] { return ::fchown(fd, uid, gid); });
}

int Fstat(int fd, struct stat& st)
{
    return Done({ECall::Stat, fd, 0, 0, nullptr}, [&] { return ::fstat(fd, &st); });
}

int Fstatat(int folderFd, const char* name, struct stat& st, int flags)
{
    return Done({ECall::Stat, folderFd, 0, 0, name}, [&] { return ::fstatat(folderFd, name, &st, flags); });
}

int Faccessat(int folderFd, const char* name, int mode, int flags)
{
    return Done({ECall::Access, folderFd, 0, 0, name}, [&] { return ::faccessat(folderFd, name, mode, flags); });
}

ssize_t Readlinkat(int folderFd, const char* name, char* into, size_t size)
{
    // The system adds no NUL, and a result equal to size may be a target cut short.
    return Counted({ECall::ReadLink, folderFd, 0, size, name}, [&] { return ::readlinkat(folderFd, name, into, size); });
}

int Mkdirat(int folderFd, const char* name, mode_t mode)
{
    return Done({ECall::MakeFolder, folderFd, 0, mode, name}, [&] { return ::mkdirat(folderFd, name, mode); });
}

ssize_t Listxattr(const char* path, char* names, size_t size)
{
    return Counted({ECall::ListAttributes, AT_FDCWD, 0, size, path}, [&] { return ::listxattr(path, names, size); });
}

ssize_t Flistxattr(int fd, char* names, size_t size)
{
    return Counted({ECall::ListAttributes, fd, 0, size, nullptr}, [&] { return ::flistxattr(fd, names, size); });
}

ssize_t Getxattr(const char* path, const char* name, void* value, size_t size)
{
    // The name given to the seam is the attribute's, while Listxattr gives the file's path there.
    return Counted({ECall::GetAttribute, AT_FDCWD, 0, size, name}, [&] { return ::getxattr(path, name, value, size); });
}

ssize_t Fgetxattr(int fd, const char* name, void* value, size_t size)
{
    return Counted({ECall::GetAttribute, fd, 0, size, name}, [&] { return ::fgetxattr(fd, name, value, size); });
}

int Fsetxattr(int fd, const char* name, const void* value, size_t size)
{
    return Done({ECall::SetAttribute, fd, 0, size, name}, [&] { return ::fsetxattr(fd, name, value, size, 0); });
}

int Fremovexattr(int fd, const char* name)
{
    return Done({ECall::RemoveAttribute, fd, 0, 0, name}, [&] { return ::fremovexattr(fd, name); });
}

int Generation(int fd, unsigned int& generation)
{
    return Done({ECall::Generation, fd, 0, 0, nullptr}, [&] { return ::ioctl(fd, FS_IOC_GETVERSION, &generation); });
}

int GiveMode(int fd, mode_t mode)
{
    struct stat st;
    if (const int error = Fstat(fd, st); error != 0)
        return error;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644, so asking for 0644 makes no chmod.
    return (st.st_mode & 07777) == mode ? 0 : Fchmod(fd, mode);
}

int ReadAllAt(int fd, char* into, size_t size, uint64_t offset)
{
    // A short read continues where it stopped: if 4 of 10 bytes arrive, the next call asks for 6
    // at offset + 4. Size 0 succeeds without a call.
    for (size_t got = 0; got < size;) {
        const ssize_t n = Pread(fd, into + got, size - got, offset + got);
        // A count of 0 is the end of the file and sets no errno, so EIO is supplied for it.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        got += static_cast<size_t>(n);
    }
    return 0;
}

int WriteAllAt(int fd, const char* bytes, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = Pwrite(fd, bytes, size, offset);
        // Nothing written must end the loop too, or it would spin forever. Bytes from earlier
        // rounds stay in the file on failure.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

// The new file's and the byte copier's calls.
off_t Seek(int fd, off_t offset, int whence)
{
    return Counted({ECall::Seek, fd, static_cast<uint64_t>(offset), static_cast<uint64_t>(whence), nullptr},
                   [&] { return ::lseek(fd, offset, whence); });
}

ssize_t CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size)
{
    return Made({ECall::CopyRange, to, toOffset, size, nullptr}, [&](const SCall& seen) {
        // The kernel advances these local offsets, not the files' own positions. They are set anew
        // in each attempt, so a repeat after EINTR starts from the caller's offsets.
        off_t in = static_cast<off_t>(fromOffset), out = static_cast<off_t>(toOffset);
        return ::copy_file_range(from, &in, to, &out, Shortened(seen, size), 0);
    });
}

int SyncFileRange(int fd, unsigned int flags)
{
    // Offset 0 with length 0 means from the start through to the end of the file.
    return Done({ECall::WriteBack, fd, 0, 0, nullptr}, [&] { return ::sync_file_range(fd, 0, 0, flags); });
}

int LockToRead(int fd)
{
    return LockAsked(fd, F_RDLCK);
}

int ReadFolder(int folderFd, std::vector<std::string>& names)
{
    // Makes no system call: it lets the hook fail the folder's reading as a whole. The Openat
    // below then meets the seam again as an ordinary open.
    if (const int error = Done({ECall::ReadFolder, folderFd, 0, 0, nullptr}, [] { return 0; }); error != 0)
        return error;
    // A description of its own: the folder's is not moved on, and is closed by its owner.
    const int listFd = Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        // Saved before close, which may change errno. The descriptor is still ours here; once
        // fdopendir succeeds, the stream owns it and closedir closes it.
        const int error = errno;
        ::close(listFd);
        return error;
    }
    int error = 0;
    for (;;) {
        // readdir gives null both at the end and on failure, and leaves errno alone at the end, so
        // only a cleared errno tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        // Skips exactly "." and ".."; other names with a leading dot, such as ".a" or "..b", are
        // kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Names are appended, so whatever the caller's vector already held stays in front.
        names.emplace_back(name);
    }
    ::closedir(dir);
    return error;
}
} // namespace FileReplace::Sys
