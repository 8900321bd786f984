#include "FileCopier.h"

#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
// Open with O_NONBLOCK so that a FIFO or device that took the file's place after the type check
// cannot hold up the open; the mode is cleared again once the descriptor is known to be a file.
bool ClearNonBlocking(int fd)
{
    return fcntl(fd, F_SETFL, 0) == 0;   // O_NONBLOCK is the only such flag it was opened with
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

// Fails the steps of a copy with EINTR once *stop is set, up to the one that makes it whole; the
// steps that put a target right are never failed.
FileReplace::StepHook StopHook(const volatile std::sig_atomic_t* stop)
{
    return [stop](FileReplace::EStep step, uint64_t) {
        using FileReplace::EStep;
        const bool undoes = step == EStep::RemoveCopy || step == EStep::PutBack || step == EStep::SyncPutBack ||
                            step == EStep::SyncFolder;
        return stop && *stop != 0 && !undoes ? EINTR : 0;
    };
}
} // namespace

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
    // What the copy is to be one version of.
    m_sourceFd = in.Get();
    m_source = sourceStat;

    // A target that another writer replaced while it was copied onto is found anew once, and
    // the copy goes there, as a plain write a moment later would; a name that moves again fails.
    for (int walk = 0;; ++walk)
    {
        m_replaced = false;
        const Result result = CopyTo(source, target);
        if (!m_replaced)
            return result;
        if (walk == 1)
            return Fail(target + " was replaced while it was copied");
    }
}

CFileCopier::Result CFileCopier::CopyTo(const std::string& source, const std::string& target)
{
    // The target is what the kernel's own walk of its name finds: a link it does not follow for
    // this user (another user's in a shared folder) refuses the copy as it refuses cp.
    FileReplace::CFoundFile found;
    if (const int error = found.Open(target, FileReplace::CFoundFile::EDangling::Refuse); error != 0)
    {
        // Writing through it would make a file somewhere the link points, unasked.
        struct stat linkStat = {};
        const bool isLink = ::lstat(target.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
        if (error == ELOOP && isLink && ::stat(target.c_str(), &linkStat) != 0 && errno == ENOENT)
            return Fail("cannot create " + target + ": dangling symbolic link");
        errno = error;
        return Fail("cannot create", target);
    }
    m_found = &found;
    const Result result = CopyToFound(found, source, target);
    m_found = nullptr;
    return result;
}

CFileCopier::~CFileCopier()
{
    for (const SWritten& written : m_written)
        ::close(written.fd);
}

std::string CFileCopier::SyncWritten()
{
    std::string failed;
    for (const SWritten& written : m_written)
    {
        if (const int error = FileReplace::SyncFileSystem(written.fd); error != 0)
            failed += std::string(failed.empty() ? "" : "\n") + "cannot write the copies in " + written.folder + " to disk: " +
                      std::strerror(error);
        ::close(written.fd);
    }
    m_written.clear();
    return failed;
}

namespace
{
// The folder a found target is in, by its name.
std::string FolderOf(const FileReplace::CFoundFile& found)
{
    const size_t slash = found.Name().rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : found.Name().substr(0, slash);
}
} // namespace

// The first copy into a folder removes the hidden new files that killed copies left there.
void CFileCopier::NoteFolder(const FileReplace::CFoundFile& found)
{
    const std::string folder = FolderOf(found);
    if (found.FolderFd() < 0 || std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end())
        return;
    m_folders.push_back(folder);
    FileReplace::RemoveLeftHiddenNames(found.FolderFd());
}

// The file system of a new target in a folder not seen before is kept for the sync at the end.
int CFileCopier::NoteFileSystem(const FileReplace::CFoundFile& found, int newFd)
{
    const std::string folder = FolderOf(found);
    if (std::find(m_syncedFolders.begin(), m_syncedFolders.end(), folder) != m_syncedFolders.end())
        return 0;
    struct stat made = {};
    if (::fstat(newFd, &made) != 0)
        return errno;
    if (std::none_of(m_written.begin(), m_written.end(), [&](const SWritten& written) { return written.device == made.st_dev; }))
    {
        const int fd = ::fcntl(newFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        m_written.push_back({made.st_dev, fd, folder});
    }
    m_syncedFolders.push_back(folder);
    return 0;
}

CFileCopier::Result CFileCopier::CopyToFound(const FileReplace::CFoundFile& found, const std::string& source,
                                             const std::string& target)
{
    NoteFolder(found);
    if (!found.Exists())
        return NewFile(found, source, target);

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
    if (oldStat.st_dev == m_source.st_dev && oldStat.st_ino == m_source.st_ino)
        return Fail("not copied: " + source + " and " + target + " are the same file");

    Result result = Result::Failed;
    if (ReplaceWhole(found, source, target, result))
        return result;
    return WriteInPlace(found, readable, source, target);
}

// The source's size or change time is not what it was when it was opened.
bool CFileCopier::SourceChanged() const
{
    struct stat now = {};
    return ::fstat(m_sourceFd, &now) != 0 || !SameVersion(m_source, now);
}

bool CFileCopier::SameVersion(const struct stat& opened, const struct stat& now)
{
    return now.st_size == opened.st_size && now.st_ctim.tv_sec == opened.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

// What a copy that failed on the way comes to: stopped, a source that changed (and so was cut
// short, say), or the read or write error itself.
CFileCopier::Result CFileCopier::CopyFailed(int error, bool readFailed, const std::string& source,
                                            const std::string& target)
{
    if (error == EINTR && Stopped())
        return Result::Interrupted;
    // The name leads to another file now: another writer replaced the target meanwhile.
    if (error == EBUSY && !readFailed && m_found && m_found->Exists() && m_found->CheckName() != 0)
    {
        m_replaced = true;
        return Result::Failed;
    }
    if (SourceChanged())
    {
        m_error = source + " changed while it was copied";
        return Result::Changed;
    }
    errno = error;
    return readFailed ? Fail("cannot read", source) : Fail("cannot write", target);
}

// A target not there yet: a new file that gets its name once whole.
CFileCopier::Result CFileCopier::NewFile(const FileReplace::CFoundFile& found, const std::string& source,
                                         const std::string& target)
{
    const FileReplace::StepHook hook = StopHook(m_stop);
    FileReplace::CNewFile copy;
    copy.SetOwnHook(hook);
    // The plain write's mode without any bit the source lacks: a private file stays private.
    if (const int error = copy.Create(found, 0666 & m_source.st_mode); error != 0)
    {
        errno = error;
        return Fail("cannot create", target);
    }
    bool readFailed = false;
    int error = FileReplace::CopyData(m_sourceFd, copy.Fd(), static_cast<uint64_t>(m_source.st_size), &hook, readFailed);
    if (error == 0 && SourceChanged())
        return CopyFailed(0, false, source, target);
    // A brand-new target has no older version to lose: it is synced with the rest of the run.
    if (error == 0)
        error = NoteFileSystem(found, copy.Fd());
    if (error == 0)
        error = copy.Commit(FileReplace::CNewFile::EPlace::Replace, FileReplace::CNewFile::ESync::Later);
    return error == 0 ? Result::Copied : CopyFailed(error, readFailed, source, target);
}

// The copy in a new file that takes the older target's place. False, with nothing changed,
// where that cannot keep all the older target is: more names than one, a folder that takes no
// new file, what this user may not give the new file, or no room for both files at once.
bool CFileCopier::ReplaceWhole(const FileReplace::CFoundFile& found, const std::string& source,
                               const std::string& target, Result& result)
{
    const FileReplace::StepHook hook = StopHook(m_stop);
    FileReplace::CNewFile copy;
    copy.SetOwnHook(hook);
    if (!FileReplace::MakeReplacement(found, copy))
        return false;
    bool readFailed = false;
    int error = FileReplace::CopyData(m_sourceFd, copy.Fd(), static_cast<uint64_t>(m_source.st_size), &hook, readFailed);
    if (error == 0 && SourceChanged())
    {
        result = CopyFailed(0, false, source, target);
        return true;
    }
    if (error == 0 && (error = copy.Commit(FileReplace::CNewFile::EPlace::Replace)) != 0 && copy.IsCommitted())
        error = 0;   // in place, its folder's sync aside
    if (error == 0)
    {
        result = Result::Copied;
        return true;
    }
    // No room for both files at once: the older target's own room takes the bytes in place.
    if (!readFailed && FileReplace::TryInPlaceAfter(error, true) && !Stopped())
        return false;
    result = CopyFailed(error, readFailed, source, target);
    return true;
}

// The copy into the older target itself (FileReplace::CInPlaceWrite): locked against other
// saves, its older bytes kept in a synced copy of the user's own, its new size reserved (a full
// disk fails before a byte changes), the new bytes written, the file cut to their length and
// synced; when anything fails on the way, the source changes or the copy is stopped, every older
// byte goes back at once, and where even that fails the message says where they are kept.
CFileCopier::Result CFileCopier::WriteInPlace(const FileReplace::CFoundFile& found, bool readable,
                                              const std::string& source, const std::string& target)
{
    if (!readable)
    {
        errno = EACCES;
        return Fail("cannot read", target);
    }
    const uint64_t newSize = static_cast<uint64_t>(m_source.st_size);
    FileReplace::CInPlaceWrite write;
    write.SetOwnHook(StopHook(m_stop));
    int error = write.Begin(found);
    if (error == FileReplace::kInUse)
        return Fail("cannot write " + target + ": in use by another save");
    if (error == 0 && (error = write.KeepOld()) != 0)
    {
        if (error == EINTR && Stopped())
            return Result::Interrupted;
        return Fail("cannot keep a copy of " + target + " in " + write.CopyFolder() + ": " + std::strerror(error));
    }
    if (error == 0)
        error = write.Reserve(newSize);
    bool readFailed = false;
    if (error == 0)
        error = write.WriteFrom(m_sourceFd, newSize, readFailed);
    const bool changed = error == 0 && SourceChanged();
    if (error == 0 && !changed)
        error = write.Finish();
    if (error == 0 && !changed)
        return Result::Copied;
    const int putBack = write.PutBack();
    Result result = CopyFailed(error, readFailed, source, target);
    if (putBack != 0)
    {
        if (result == Result::Interrupted)
            m_error = "interrupted; " + target + " could not be put back";
        m_error += "; its earlier version is kept in " + write.KeptCopy();
        result = Result::Failed;
    }
    return result;
}
