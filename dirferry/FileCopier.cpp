#include "FileCopier.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The file a copy is written into, beside the name it is to take. Until Commit it is removed
// again whatever happens, so a failed copy leaves nothing behind.
class CNewFile
{
public:
    CNewFile() = default;
    ~CNewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // A new, empty file in the folder of path, named after this run (its process id and a count)
    // so that runs side by side never meet; a leftover of an earlier run is stepped over.
    bool Create(const std::string& path, mode_t mode)
    {
        static unsigned count = 0;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
        {
            m_name = folder + ".dirferry-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
            m_fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
            if (m_fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        m_name.clear();
        return false;
    }

    int Get() const { return m_fd; }

    // The complete file takes the name. A file that replaces another is synced first, so that
    // after a crash the name holds the old bytes or the new ones, never a file not yet written.
    bool Commit(const std::string& path, bool sync)
    {
        if (sync && ::fsync(m_fd) != 0)
            return false;
        if (::close(std::exchange(m_fd, -1)) != 0 || ::rename(m_name.c_str(), path.c_str()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    static constexpr int kCreateAttempts = 1000;

    int m_fd = -1;
    std::string m_name;
};

constexpr const char* kAccessAcl = "system.posix_acl_access";

// What a replaced file keeps of its extended attributes: its access control list and what users
// stored on it. The system's own (security labels, file capabilities) belong to the old bytes.
bool IsCarried(const char* name)
{
    return std::strcmp(name, kAccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0;
}

// One extended attribute's value, or with a null name the list of names; false when it cannot be
// read (none there, not supported, not permitted).
bool ReadAttribute(int fd, const char* name, std::vector<char>& value)
{
    for (;;)
    {
        const ssize_t size = name ? ::fgetxattr(fd, name, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        if (size == 0)
            return true;
        const ssize_t got = name ? ::fgetxattr(fd, name, value.data(), value.size()) : ::flistxattr(fd, value.data(), value.size());
        if (got >= 0)
        {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) // grown in between: ask again
            return false;
    }
}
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

    // An existing target is opened for writing but never written: whatever would refuse a write
    // into it (its permissions, a read-only file system) refuses the copy before anything is made.
    struct stat linkStat = {};
    const bool isLink = ::lstat(target.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    CFd old(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat oldStat = {};
    std::string path = target; // the name the copy takes: a link's own file, so the link stays
    if (old.Get() < 0)
    {
        if (errno != ENOENT)
            return Fail("cannot create", target);
        // Writing through it would make a file somewhere the link points, unasked.
        if (isLink)
            return Fail("cannot create " + target + ": dangling symbolic link");
    }
    else
    {
        if (::fstat(old.Get(), &oldStat) != 0)
            return Fail("cannot create", target);
        if (!S_ISREG(oldStat.st_mode))
            return Fail("cannot create " + target + ": not a regular file");
        // The target may be the source itself (same directory, a hard link, a symbolic link).
        if (oldStat.st_dev == sourceStat.st_dev && oldStat.st_ino == sourceStat.st_ino)
            return Fail("not copied: " + source + " and " + target + " are the same file");
        if (isLink)
        {
            const std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
            if (!real)
                return Fail("cannot create", target);
            path = real.get();
        }
    }

    // A file that replaces another is nobody else's to read until it has the old one's access.
    const bool replacing = old.Get() >= 0;
    CNewFile copy;
    if (!copy.Create(path, replacing ? 0600 : 0666))
        return Fail("cannot create", target);
    if (!Stream(in.Get(), copy.Get(), source, target))
        return Result::Failed;
    if (replacing && !KeepAccess(old.Get(), oldStat, copy.Get(), target))
        return Result::Failed;
    if (!copy.Commit(path, replacing))
        return Fail("cannot write", target);
    return Result::Copied;
}

// The new file gets what says who may use the old one: its owner and group where this user may
// give them (root always, a group the user is in), its access control list and the users'
// extended attributes, and its mode. Set-user and set-group ID are not carried over, as a write
// into the old file would have cleared them.
bool CFileCopier::KeepAccess(int oldFd, const struct stat& old, int newFd, const std::string& target)
{
    struct stat made = {};
    if (::fstat(newFd, &made) != 0)
    {
        SetError("cannot write", target);
        return false;
    }
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(newFd, old.st_uid, old.st_gid) != 0 &&
        made.st_gid != old.st_gid && ::fchown(newFd, static_cast<uid_t>(-1), old.st_gid) != 0)
    {
        // What this user may not give stays this user's.
    }

    std::vector<char> names;
    if (!ReadAttribute(oldFd, nullptr, names))
        names.clear(); // a file system without extended attributes
    std::vector<char> value;
    bool hadAcl = false;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
    {
        const char* name = names.data() + at;
        if (!IsCarried(name) || !ReadAttribute(oldFd, name, value))
            continue;
        hadAcl = hadAcl || std::strcmp(name, kAccessAcl) == 0;
        if (::fsetxattr(newFd, name, value.data(), value.size(), 0) != 0)
        {
            SetError("cannot write", target);
            return false;
        }
    }
    // A list the new file took from its folder's default would grant what the old one did not.
    if (!hadAcl && ::fremovexattr(newFd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    {
        SetError("cannot write", target);
        return false;
    }

    if (::fchmod(newFd, old.st_mode & (S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO)) != 0)
    {
        SetError("cannot write", target);
        return false;
    }
    return true;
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
