#include "platform/SystemCalls.h"

#include "platform/FileReplaceSeam.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace::Sys
{
namespace
{
// The call through the seam: false with errno where the hook fails it.
bool Seam(SCall& call)
{
    if (const int error = CallThroughSeam(call); error != 0) {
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
    SCall call{ECall::Lock, fd, 0, 0, nullptr};
    if (!Seam(call))
        return errno;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return Retried([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); });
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
} // namespace FileReplace::Sys
