#include "platform/SystemCalls.h"

#include "platform/FileReplaceSeam.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace::Sys
{
namespace
{
// The call through the seam: false with errno where the hook fails it. An EINTR from the hook
// is a call interrupted before it was made: it is asked again, as it was asked first.
bool Seam(SCall& call)
{
    const SCall asked = call;
    int error;
    do {
        call = asked;
        error = CallThroughSeam(call);
    } while (error == EINTR);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

// 0 or the errno of a call that gives 0 or -1.
template <typename Call>
int Retried(Call call)
{
    int result;
    do
        result = call();
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// The lock of type (F_WRLCK, F_RDLCK) on the whole open file description, taken at once.
int LockAsked(int fd, short type)
{
    SCall call{ECall::Lock, fd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return Retried([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); });
}
} // namespace

int Openat(int folderFd, const char* name, int flags, mode_t mode)
{
    SCall call{ECall::Open, folderFd, 0, 0, name};
    if (!Seam(call))
        return -1;
    int fd;
    do
        fd = ::openat(folderFd, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t Pread(int fd, void* into, size_t size, uint64_t offset)
{
    SCall call{ECall::Read, fd, offset, size, nullptr};
    if (!Seam(call))
        return -1;
    ssize_t n;
    do
        n = ::pread(fd, into, static_cast<size_t>(call.length < size ? call.length : size), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t Pwrite(int fd, const void* bytes, size_t size, uint64_t offset)
{
    SCall call{ECall::Write, fd, offset, size, nullptr};
    if (!Seam(call))
        return -1;
    ssize_t n;
    do
        n = ::pwrite(fd, bytes, static_cast<size_t>(call.length < size ? call.length : size), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

int Ftruncate(int fd, uint64_t size)
{
    SCall call{ECall::Truncate, fd, 0, size, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

int Fallocate(int fd, int mode, uint64_t offset, uint64_t length)
{
    SCall call{ECall::Allocate, fd, offset, length, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length)); });
}

int Fsync(int fd)
{
    SCall call{ECall::Sync, fd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::fsync(fd); });
}

int Renameat(int fromFolderFd, const char* from, int toFolderFd, const char* to)
{
    SCall call{ECall::Rename, toFolderFd, 0, 0, to};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::renameat(fromFolderFd, from, toFolderFd, to); });
}

int Linkat(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags)
{
    SCall call{ECall::Link, toFolderFd, 0, 0, to};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::linkat(fromFolderFd, from, toFolderFd, to, flags); });
}

int Unlinkat(int folderFd, const char* name)
{
    SCall call{ECall::Unlink, folderFd, 0, 0, name};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::unlinkat(folderFd, name, 0); });
}

int Lock(int fd)
{
    return LockAsked(fd, F_WRLCK);
}

int Fchmod(int fd, mode_t mode)
{
    SCall call{ECall::Chmod, fd, 0, mode, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::fchmod(fd, mode); });
}

int ReadAllAt(int fd, char* into, size_t size, uint64_t offset)
{
    for (size_t got = 0; got < size;) {
        const ssize_t n = Pread(fd, into + got, size - got, offset + got);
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
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

// The new file's and the byte copier's calls.
int Fstat(int fd, struct stat& st)
{
    SCall call{ECall::Stat, fd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::fstat(fd, &st); });
}

int Fstatat(int folderFd, const char* name, struct stat& st, int flags)
{
    SCall call{ECall::Stat, folderFd, 0, 0, name};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::fstatat(folderFd, name, &st, flags); });
}

off_t Seek(int fd, off_t offset, int whence)
{
    SCall call{ECall::Seek, fd, static_cast<uint64_t>(offset), static_cast<uint64_t>(whence), nullptr};
    if (!Seam(call))
        return -1;
    off_t at;
    do
        at = ::lseek(fd, offset, whence);
    while (at < 0 && errno == EINTR);
    return at;
}

ssize_t CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size)
{
    SCall call{ECall::CopyRange, to, toOffset, size, nullptr};
    if (!Seam(call))
        return -1;
    ssize_t n;
    do {
        off_t in = static_cast<off_t>(fromOffset), out = static_cast<off_t>(toOffset);
        n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(call.length < size ? call.length : size), 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

int SyncFileRange(int fd, unsigned int flags)
{
    SCall call{ECall::WriteBack, fd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    return Retried([&] { return ::sync_file_range(fd, 0, 0, flags); });
}

int LockToRead(int fd)
{
    return LockAsked(fd, F_RDLCK);
}

int ReadFolder(int folderFd, std::vector<std::string>& names)
{
    SCall call{ECall::ReadFolder, folderFd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    // A description of its own: the folder's is not moved on, and is closed by its owner.
    const int listFd = Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return error;
}
} // namespace FileReplace::Sys
