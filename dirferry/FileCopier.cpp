#include "FileCopier.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr size_t kChunkSize = 1 << 20;
constexpr size_t kRangeChunkSize = size_t{1} << 30;

// Open with O_NONBLOCK so that a FIFO or device that took the file's place after the type check
// cannot hold up the open; the mode is cleared again once the descriptor is known to be a file.
bool ClearNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

CFileCopier::CFileCopier()
    : m_buffer(new char[kChunkSize])
{
}

// "<what> <path>: <reason>"; errno is read before anything else can change it.
void CFileCopier::SetError(const char* what, const std::string& path)
{
    const int error = errno;
    m_error = std::string(what) + " " + path + ": " + std::strerror(error);
}

CFileCopier::Result CFileCopier::Fail(const char* what, const std::string& path)
{
    SetError(what, path);
    return Result::Failed;
}

CFileCopier::Result CFileCopier::Fail(std::string message)
{
    m_error = std::move(message);
    return Result::Failed;
}

CFileCopier::Result CFileCopier::Discard(int targetFd, const std::string& target)
{
    // A half-written target must not look like a copy.
    ::close(targetFd);
    ::unlink(target.c_str());
    return Result::Failed;
}

CFileCopier::Result CFileCopier::Copy(const std::string& source, const std::string& target)
{
    struct stat sourceStat = {};
    if (::stat(source.c_str(), &sourceStat) != 0)
        return Fail("cannot open", source);
    if (!S_ISREG(sourceStat.st_mode) || sourceStat.st_size == 0)
        return Result::Skipped;

    CFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.Get() < 0)
        return Fail("cannot open", source);
    if (::fstat(in.Get(), &sourceStat) != 0 || !ClearNonBlocking(in.Get()))
        return Fail("cannot read", source);
    if (!S_ISREG(sourceStat.st_mode) || sourceStat.st_size == 0)
        return Result::Skipped;

    // Not truncated on open: the target may turn out to be the source itself (same directory,
    // a hard link, a symbolic link), and truncating it would destroy the very bytes to copy.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (out < 0)
        return Fail("cannot create", target);
    struct stat targetStat = {};
    if (::fstat(out, &targetStat) != 0)
    {
        // Nothing written yet, and the name may well be the source's: leave it alone.
        SetError("cannot create", target);
        ::close(out);
        return Result::Failed;
    }
    if (!S_ISREG(targetStat.st_mode))
    {
        ::close(out);
        return Fail("cannot create " + target + ": not a regular file");
    }
    if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
    {
        ::close(out);
        return Fail("not copied: " + source + " and " + target + " are the same file");
    }
    // Truncate only what holds old bytes: the file system flushes a file emptied by truncation
    // when it is closed, which would cost a new target time for nothing.
    if (!ClearNonBlocking(out) || (targetStat.st_size != 0 && ::ftruncate(out, 0) != 0))
    {
        SetError("cannot write", target);
        return Discard(out, target);
    }

    if (!Stream(in.Get(), out, source, target))
        return Discard(out, target);
    if (::close(out) != 0)
    {
        SetError("cannot write", target);
        ::unlink(target.c_str());
        return Result::Failed;
    }
    return Result::Copied;
}

bool CFileCopier::Stream(int sourceFd, int targetFd, const std::string& source, const std::string& target)
{
    // The kernel copies without passing the bytes through us where it can. When it cannot (other
    // file system, not supported) or reports an end early, the plain loop carries on from the
    // current offsets: it either reaches the real end or meets and reports the real error.
    for (;;)
    {
        const ssize_t copied = ::copy_file_range(sourceFd, nullptr, targetFd, nullptr, kRangeChunkSize, 0);
        if (copied > 0)
            continue;
        if (copied < 0 && errno == EINTR)
            continue;
        break;
    }

    char* const buffer = m_buffer.get();
    for (;;)
    {
        const ssize_t got = ::read(sourceFd, buffer, kChunkSize);
        if (got == 0)
            return true;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            SetError("cannot read", source);
            return false;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(targetFd, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                // A write that takes nothing would repeat for ever.
                if (put == 0)
                    errno = ENOSPC;
                SetError("cannot write", target);
                return false;
            }
            done += put;
        }
    }
}
