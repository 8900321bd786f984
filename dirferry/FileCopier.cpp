#include "FileCopier.h"

#include "platform/FileReplace.h"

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
            ::unlinkat(m_folderFd, m_name.c_str(), 0);
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // A new, empty file in the folder, named after this run (its process id and a count) so
    // that runs side by side never meet; a leftover of an earlier run is stepped over.
    bool Create(int folderFd, mode_t mode)
    {
        static unsigned count = 0;
        m_folderFd = folderFd;
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
        {
            m_name = ".dirferry-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
            m_fd = ::openat(folderFd, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
            if (m_fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        m_name.clear();
        return false;
    }

    int Get() const { return m_fd; }

    // The complete file takes the name of a file not there yet.
    bool Commit(const std::string& leaf)
    {
        if (::close(std::exchange(m_fd, -1)) != 0 || ::renameat(m_folderFd, m_name.c_str(), m_folderFd, leaf.c_str()) != 0)
            return false;
        m_name.clear();
        return true;
    }

    // The complete file takes the older one's place, synced first, so that after a crash the
    // name holds the old bytes or the new ones, never a file not yet written; while the name
    // still leads to the older file.
    bool CommitOver(const FileReplace::CFoundFile& old)
    {
        int error = FileReplace::Announce(nullptr, FileReplace::EStep::SyncNew, 0);
        if (error == 0)
            error = FileReplace::SyncFile(m_fd);
        if (error == 0 && ::close(std::exchange(m_fd, -1)) != 0)
            error = errno;
        if (error == 0)
            error = FileReplace::Announce(nullptr, FileReplace::EStep::Rename, 0);
        if (error == 0)
            error = FileReplace::RenameOver(m_folderFd, m_name, old);
        if (error != 0)
        {
            errno = error;
            return false;
        }
        m_name.clear();
        return true;
    }

private:
    static constexpr int kCreateAttempts = 1000;

    int m_fd = -1;
    int m_folderFd = -1;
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

    // The target is what the kernel's own walk of its name finds: a link it does not follow for
    // this user (another user's in a shared folder) refuses the copy as it refuses cp.
    struct stat linkStat = {};
    const bool isLink = ::lstat(target.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
    FileReplace::CFoundFile found;
    if (const int error = found.Open(target, FileReplace::CFoundFile::EDangling::Refuse); error != 0)
    {
        // Writing through it would make a file somewhere the link points, unasked.
        if (error == ELOOP && isLink && ::stat(target.c_str(), &linkStat) != 0 && errno == ENOENT)
            return Fail("cannot create " + target + ": dangling symbolic link");
        errno = error;
        return Fail("cannot create", target);
    }
    if (!found.Exists())
    {
        CNewFile copy;
        if (!copy.Create(found.FolderFd(), 0666))
            return Fail("cannot create", target);
        if (!Stream(in.Get(), copy.Get(), source, target))
            return Result::Failed;
        if (!copy.Commit(found.Leaf()))
            return Fail("cannot write", target);
        return Result::Copied;
    }

    // An existing target is opened for writing before anything is made: whatever would refuse a
    // write into it (its permissions, a read-only file system) refuses the copy. It is opened for
    // reading too where it may be, so it can be written in place with its older bytes kept aside.
    constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY;
    CFd old(found.Reopen(O_RDWR | kOpenFlags));
    const bool readable = old.Get() >= 0;
    if (!readable && errno == EACCES)
        old.Reset(found.Reopen(O_WRONLY | kOpenFlags));
    if (old.Get() < 0)
        return Fail("cannot create", target);
    struct stat oldStat = {};
    if (::fstat(old.Get(), &oldStat) != 0)
        return Fail("cannot create", target);
    if (!S_ISREG(oldStat.st_mode))
        return Fail("cannot create " + target + ": not a regular file");
    // The target may be the source itself (same directory, a hard link, a symbolic link).
    if (oldStat.st_dev == sourceStat.st_dev && oldStat.st_ino == sourceStat.st_ino)
        return Fail("not copied: " + source + " and " + target + " are the same file");

    Result result = Result::Failed;
    if (ReplaceWhole(in.Get(), oldStat, found, source, target, result))
        return result;
    return WriteInPlace(in.Get(), found, readable, sourceStat.st_size, source, target);
}

// The copy in a new file that takes the older target's place. False, with nothing changed and
// the source read from its start again, where that cannot keep all the older target is: more
// names than one, a folder that takes no new file, what this user may not give the new file,
// or no room for both files at once.
bool CFileCopier::ReplaceWhole(int sourceFd, const struct stat& old, const FileReplace::CFoundFile& found,
                               const std::string& source, const std::string& target, Result& result)
{
    if (old.st_nlink != 1)
        return false;
    CNewFile copy;
    if (!copy.Create(found.FolderFd(), 0600) || !FileReplace::CarryOver(copy.Get(), found))
        return false;
    switch (CopyBytes(sourceFd, copy.Get(), m_buffer.get(), kToTheEnd))
    {
    case ECopied::All:
        result = copy.CommitOver(found) ? Result::Copied : Fail("cannot write", target);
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

// The copy into the older target itself (FileReplace::CInPlaceWrite): locked against other
// saves, its older bytes kept in a synced copy of the user's own, its new size reserved (a full
// disk fails before a byte changes), the new bytes written, the file cut to their length and
// synced; when anything fails on the way every older byte goes back, and where even that fails
// the message says where they are kept.
CFileCopier::Result CFileCopier::WriteInPlace(int sourceFd, const FileReplace::CFoundFile& found, bool readable,
                                              off_t newSize, const std::string& source, const std::string& target)
{
    if (!readable)
    {
        errno = EACCES;
        return Fail("cannot read", target);
    }
    FileReplace::CInPlaceWrite write;
    int error = write.Begin(found);
    if (error == FileReplace::kInUse)
        return Fail("cannot write " + target + ": in use by another save");
    if (error == 0 && (error = write.KeepOld()) != 0)
        return Fail("cannot keep a copy of " + target + " in " + write.CopyFolder() + ": " + std::strerror(error));
    if (error == 0)
        error = write.Reserve(static_cast<uint64_t>(newSize));
    bool readFailed = false;
    if (error == 0)
        error = write.WriteFrom(sourceFd, readFailed);
    if (error == 0)
        error = write.Finish();
    if (error == 0)
        return Result::Copied;
    m_error = std::string(readFailed ? "cannot read " : "cannot write ") + (readFailed ? source : target) + ": " +
              std::strerror(error);
    if (write.PutBack() != 0)
        m_error += "; its earlier version is kept in " + write.KeptCopy();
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
