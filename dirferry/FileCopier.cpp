#include "FileCopier.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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
constexpr off_t kToTheEnd = LLONG_MAX;
// Older bytes up to this many are held in memory while a target is written in place.
constexpr off_t kKeptInMemory = 64 << 10;
// What of a mode a copy keeps: set-user and set-group ID belong to the bytes they came with.
constexpr mode_t kKeptMode = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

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
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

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

enum class ECopied
{
    All,
    ReadFailed, // errno tells why
    WriteFailed,
};

// Copies from the offset of from to its end, or at most limit bytes, to the offset of to.
ECopied CopyBytes(int from, int to, char* buffer, off_t limit)
{
    // The kernel copies without passing the bytes through us where it can. When it cannot (other
    // file system, not supported) or reports an end early, the plain loop carries on from the
    // current offsets: it either reaches the real end or meets and reports the real error.
    while (limit > 0)
    {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::min<off_t>(limit, kRangeChunkSize), 0);
        if (copied > 0)
            limit -= copied;
        else if (copied == 0 || errno != EINTR)
            break;
    }
    while (limit > 0)
    {
        const ssize_t got = ::read(from, buffer, std::min<off_t>(limit, kChunkSize));
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return ECopied::ReadFailed;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                // A write that takes nothing would repeat for ever.
                if (put == 0)
                    errno = ENOSPC;
                return ECopied::WriteFailed;
            }
            done += put;
        }
        limit -= got;
    }
    return ECopied::All;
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

using Attributes = std::vector<std::pair<std::string, std::string>>;

// What a new file carries of the extended attributes (the access control list and what users
// stored among them): all but those that belong to the bytes, file capabilities and integrity
// marks, which a write into the file drops or renews as well.
bool IsCarried(const char* name)
{
    return std::strcmp(name, "security.capability") != 0 && std::strcmp(name, "security.ima") != 0 &&
           std::strcmp(name, "security.evm") != 0;
}

// The carried attributes of a file by name; none where the file system has none. False when
// they cannot be read.
bool ReadAttributes(int fd, Attributes& attributes)
{
    attributes.clear();
    std::vector<char> names;
    if (!ReadAttribute(fd, nullptr, names))
        return errno == ENOTSUP;
    std::vector<char> value;
    for (size_t at = 0; at < names.size();)
    {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (name.empty() || !IsCarried(name.c_str()))
            continue;
        if (!ReadAttribute(fd, name.c_str(), value))
        {
            if (errno == ENODATA) // gone in between
                continue;
            return false;
        }
        attributes.emplace_back(name, std::string(value.begin(), value.end()));
    }
    std::sort(attributes.begin(), attributes.end());
    return true;
}

// Gives the new file what says who may use the old one: owner and group, mode, access control
// list and extended attributes, and takes away what it got from its folder that the old one
// has not (a default list). Then reads it all back: false when any of it is not as the old
// file has it, which is the case where this user may not give it (another user's file, a group
// the user is not in).
bool GiveAccess(int newFd, const struct stat& old, const Attributes& oldAttributes)
{
    struct stat made = {};
    if (::fstat(newFd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(newFd, old.st_uid, old.st_gid) != 0)
        return false;
    Attributes inherited;
    if (!ReadAttributes(newFd, inherited))
        return false;
    for (const auto& attribute : inherited)
    {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(oldAttributes.begin(), oldAttributes.end(), [&name](const auto& carried) { return carried.first == name; });
        if (!kept && ::fremovexattr(newFd, name.c_str()) != 0)
            return false;
    }
    // The mode before the list: a list's mask is then its own, not read from group bits.
    if (::fchmod(newFd, old.st_mode & kKeptMode) != 0)
        return false;
    for (const auto& [name, value] : oldAttributes)
    {
        if (::fsetxattr(newFd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    struct stat given = {};
    Attributes readBack;
    return ::fstat(newFd, &given) == 0 && given.st_uid == old.st_uid && given.st_gid == old.st_gid &&
           (given.st_mode & 07777) == (old.st_mode & kKeptMode) && ReadAttributes(newFd, readBack) && readBack == oldAttributes;
}

// All of size bytes at offset, read or written; false with errno set.
bool ReadAllAt(int fd, char* bytes, size_t size, off_t offset)
{
    while (size > 0)
    {
        const ssize_t got = ::pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            if (got == 0)
                errno = EIO; // shorter than it was a moment ago
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteAllAt(int fd, const char* bytes, size_t size, off_t offset)
{
    while (size > 0)
    {
        const ssize_t put = ::pwrite(fd, bytes, size, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// The older bytes of a target while new ones go into it: in memory when they are few, else in
// an unnamed file of the user's own in the temporary folder, since a copy may be large.
class COldBytes
{
public:
    COldBytes() = default;
    ~COldBytes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    COldBytes(const COldBytes&) = delete;
    COldBytes& operator=(const COldBytes&) = delete;

    // The first size bytes of fd. On failure errno tells why and ReadFailed whether it was the
    // reading of fd.
    ECopied Keep(int fd, off_t size, char* buffer)
    {
        m_size = size;
        if (size <= kKeptInMemory)
        {
            m_bytes.resize(static_cast<size_t>(size));
            return ReadAllAt(fd, m_bytes.data(), m_bytes.size(), 0) ? ECopied::All : ECopied::ReadFailed;
        }
        if (!CreateFile())
            return ECopied::WriteFailed;
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return ECopied::ReadFailed;
        const ECopied copied = CopyBytes(fd, m_fd, buffer, size);
        if (copied == ECopied::All && ::lseek(m_fd, 0, SEEK_CUR) != size)
        {
            errno = EIO;
            return ECopied::ReadFailed;
        }
        return copied;
    }

    // Puts back the first size bytes of those kept (the rest were never overwritten); false with
    // errno set.
    bool PutBack(int fd, off_t size, char* buffer) const
    {
        size = std::min(size, m_size);
        if (m_fd < 0)
            return WriteAllAt(fd, m_bytes.data(), static_cast<size_t>(size), 0);
        if (::lseek(m_fd, 0, SEEK_SET) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            return false;
        if (CopyBytes(m_fd, fd, buffer, size) != ECopied::All)
            return false;
        if (::lseek(fd, 0, SEEK_CUR) != size)
        {
            errno = EIO;
            return false;
        }
        return true;
    }

    const std::string& Folder() const { return m_folder; }

private:
    bool CreateFile()
    {
        // As the temporary folder's rule everywhere: a relative TMPDIR is ignored.
        const char* folder = std::getenv("TMPDIR");
        m_folder = folder && folder[0] == '/' ? folder : "/tmp";
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return m_fd >= 0;
        // No unnamed files there: a named one, unnamed at once.
        std::string name = m_folder + "/.dirferry-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return false;
        ::unlink(name.c_str());
        return true;
    }

    std::string m_folder;
    std::vector<char> m_bytes;
    int m_fd = -1;
    off_t m_size = 0;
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

    // An existing target is opened for writing before anything is made: whatever would refuse a
    // write into it (its permissions, a read-only file system) refuses the copy. It is opened for
    // reading too where it may be, so it can be written in place with its older bytes held aside.
    struct stat linkStat = {};
    const bool isLink = ::lstat(target.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    CFd old(::open(target.c_str(), O_RDWR | kOpenFlags));
    const bool readable = old.Get() >= 0;
    if (!readable && errno == EACCES)
        old.Reset(::open(target.c_str(), O_WRONLY | kOpenFlags));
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

    if (old.Get() < 0)
    {
        CNewFile copy;
        if (!copy.Create(path, 0666))
            return Fail("cannot create", target);
        if (!Stream(in.Get(), copy.Get(), source, target))
            return Result::Failed;
        if (!copy.Commit(path, false))
            return Fail("cannot write", target);
        return Result::Copied;
    }
    Result result = Result::Failed;
    if (ReplaceWhole(in.Get(), old.Get(), oldStat, path, source, target, result))
        return result;
    return WriteInPlace(in.Get(), old.Get(), readable, oldStat, sourceStat.st_size, source, target);
}

// The copy in a new file that takes the older target's place. False, with nothing changed and
// the source read from its start again, where that cannot keep all the older target is: more
// names than one, a folder that takes no new file, what this user may not give the new file,
// or no room for both files at once.
bool CFileCopier::ReplaceWhole(int sourceFd, int oldFd, const struct stat& old, const std::string& path,
                               const std::string& source, const std::string& target, Result& result)
{
    Attributes attributes;
    if (old.st_nlink != 1 || !ReadAttributes(oldFd, attributes))
        return false;
    CNewFile copy;
    if (!copy.Create(path, 0600) || !GiveAccess(copy.Get(), old, attributes))
        return false;
    switch (CopyBytes(sourceFd, copy.Get(), m_buffer.get(), kToTheEnd))
    {
    case ECopied::All:
        result = copy.Commit(path, true) ? Result::Copied : Fail("cannot write", target);
        return true;
    case ECopied::ReadFailed:
        result = Fail("cannot read", source);
        return true;
    case ECopied::WriteFailed:
        break;
    }
    const int error = errno;
    if ((error == ENOSPC || error == EDQUOT) && ::lseek(sourceFd, 0, SEEK_SET) == 0)
        return false;
    errno = error;
    result = Fail("cannot write", target);
    return true;
}

// The copy into the older target itself. Its new size is reserved first, so a full disk fails
// before a byte changes; its older bytes are held aside until the new ones are on the disk, and
// put back, at their length, when anything fails on the way; it is cut to its new length last.
CFileCopier::Result CFileCopier::WriteInPlace(int sourceFd, int fd, bool readable, const struct stat& old, off_t newSize,
                                              const std::string& source, const std::string& target)
{
    char* const buffer = m_buffer.get();
    if (!readable)
    {
        errno = EACCES;
        return Fail("cannot read", target);
    }
    if (!ClearNonBlocking(fd))
        return Fail("cannot write", target);

    // A file system without reservations is written all the same: the older bytes go back on a
    // failure. What was reserved past the end goes again when the copy ends before it began.
    const auto release = [&fd, &old] {
        struct stat now = {};
        if (::fstat(fd, &now) == 0 && now.st_blocks != old.st_blocks)
            (void)!::ftruncate(fd, old.st_size);
    };
    if (newSize > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
    {
        SetError("cannot write", target);
        release();
        return Result::Failed;
    }
    COldBytes kept;
    switch (kept.Keep(fd, old.st_size, buffer))
    {
    case ECopied::All:
        break;
    case ECopied::ReadFailed:
        SetError("cannot read", target);
        release();
        return Result::Failed;
    case ECopied::WriteFailed:
        m_error = "cannot keep a copy of " + target + " in " + kept.Folder() + ": " + std::strerror(errno);
        release();
        return Result::Failed;
    }

    int error = 0;
    bool readFailed = false;
    off_t reached = -1; // how far the new bytes went
    if (::lseek(fd, 0, SEEK_SET) != 0)
    {
        error = errno;
    }
    else
    {
        const ECopied copied = CopyBytes(sourceFd, fd, buffer, kToTheEnd);
        if (copied != ECopied::All)
        {
            error = errno;
            readFailed = copied == ECopied::ReadFailed;
        }
        reached = ::lseek(fd, 0, SEEK_CUR);
        if (error == 0 && (reached < 0 || ::ftruncate(fd, reached) != 0 || ::fsync(fd) != 0))
            error = errno;
    }
    struct stat now = {};
    if (error == 0)
    {
        // As in a new file, the new bytes do not run with the older ones' set-user or group ID.
        if (::fstat(fd, &now) == 0 && (now.st_mode & (S_ISUID | S_ISGID)) != 0)
            (void)!::fchmod(fd, now.st_mode & kKeptMode);
        return Result::Copied;
    }

    errno = error;
    SetError(readFailed ? "cannot read" : "cannot write", readFailed ? source : target);
    if (!kept.PutBack(fd, reached < 0 ? old.st_size : reached, buffer) || ::ftruncate(fd, old.st_size) != 0 || ::fsync(fd) != 0)
    {
        m_error += "; the older bytes of " + target + " could not be put back: " + std::strerror(errno);
    }
    else if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777))
    {
        // A write by a user clears the set-ID bits: the older bytes get them again where they may.
        (void)!::fchmod(fd, old.st_mode & 07777);
    }
    return Result::Failed;
}

bool CFileCopier::Stream(int sourceFd, int targetFd, const std::string& source, const std::string& target)
{
    switch (CopyBytes(sourceFd, targetFd, m_buffer.get(), kToTheEnd))
    {
    case ECopied::All:
        return true;
    case ECopied::ReadFailed:
        SetError("cannot read", source);
        return false;
    case ECopied::WriteFailed:
        SetError("cannot write", target);
        return false;
    }
    return false;
}
