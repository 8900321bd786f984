#include "platform/AtomicFile.h"

#include "platform/Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
std::optional<CAtomicFile::SFault> g_fault;
std::string g_faultFileName;
CAtomicFile::StepHook g_hook = nullptr;
bool g_unnamedAllowed = true;

bool Faults(CAtomicFile::EStep step)
{
    return g_fault && g_fault->step == step;
}

void Reach(CAtomicFile::EStep step, uint64_t bytes = 0)
{
    if (g_hook)
        g_hook(step, bytes);
}

// The file a path names, with every link resolved. A name not there yet resolves its folder;
// a link to a name not there yet resolves to that name (relative to the link's folder), so
// the file it names is made, as a plain write through the link makes it.
CString ResolveTarget(const CString& target)
{
    std::string absolute = GetAbsolutePath(target).Str();
    if (char* resolved = ::realpath(absolute.c_str(), nullptr)) {
        CString path(resolved);
        std::free(resolved);
        return path;
    }
    // At most as many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink(absolute.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link)
            break;
        const std::string named(link, static_cast<size_t>(length));
        absolute = named[0] == '/' ? named : GetFolderOfPath(CString(absolute)).Str() + "/" + named;
    }
    const CString folder = GetFolderOfPath(CString(absolute));
    if (char* resolved = ::realpath(folder.IsEmpty() ? "." : folder.GetString(), nullptr)) {
        std::string path = resolved;
        std::free(resolved);
        if (path != "/")
            path += "/";
        return CString(path + GetFileNameOfPath(CString(absolute)).Str());
    }
    return CString(absolute);
}

// A file's extended attributes (its access control list among them), by name; none where
// the file system has none; nullopt when they cannot be read.
using Attributes = std::vector<std::pair<std::string, std::string>>;

template <typename List, typename Get>
std::optional<Attributes> ReadAttributes(List list, Get get)
{
    ssize_t size = list(nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes{}) : std::nullopt;
    std::string names(static_cast<size_t>(size), '\0');
    size = size > 0 ? list(names.data(), names.size()) : 0;
    if (size < 0)
        return std::nullopt;
    names.resize(static_cast<size_t>(size));
    Attributes attributes;
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\0', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        if (name.empty())
            continue;
        ssize_t length = get(name.c_str(), nullptr, 0);
        std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0)
            length = get(name.c_str(), value.data(), value.size());
        if (length < 0)
            return std::nullopt;
        value.resize(static_cast<size_t>(length));
        attributes.emplace_back(name, std::move(value));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

std::optional<Attributes> AttributesOfPath(const CString& path)
{
    const char* p = path.GetString();
    return ReadAttributes([p](char* names, size_t size) { return ::listxattr(p, names, size); },
                          [p](const char* name, void* value, size_t size) { return ::getxattr(p, name, value, size); });
}

std::optional<Attributes> AttributesOfFile(int fd)
{
    return ReadAttributes([fd](char* names, size_t size) { return ::flistxattr(fd, names, size); },
                          [fd](const char* name, void* value, size_t size) { return ::fgetxattr(fd, name, value, size); });
}

// Gives the new file all that says who may read and write the old one: owner and group, mode,
// access control list and the other extended attributes; then reads them back. FALSE when
// any of it cannot be given or does not read back as the old file has it.
bool GiveWhatTheOldFileHas(int fd, const struct stat& old, const Attributes& oldAttributes)
{
    // The owner first: a change of owner clears the set-id bits, the mode gives them again.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // What the new file got from its folder (a default ACL) and the old one has not goes.
    const std::optional<Attributes> inherited = AttributesOfFile(fd);
    if (!inherited)
        return false;
    for (const auto& attribute : *inherited) {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(oldAttributes.begin(), oldAttributes.end(),
                                      [&name](const auto& old) { return old.first == name; });
        if (!kept && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    }
    // The mode before the ACL: the ACL's mask is then set from the ACL itself, never from
    // group bits (the mode's group bits of a file with an ACL are its mask).
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    for (const auto& [name, value] : oldAttributes)
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    struct stat given;
    if (::fstat(fd, &given) != 0 || given.st_uid != old.st_uid || given.st_gid != old.st_gid ||
        (given.st_mode & 07777) != (old.st_mode & 07777))
        return false;
    const std::optional<Attributes> readBack = AttributesOfFile(fd);
    return readBack && *readBack == oldAttributes;
}

enum class EDirection
{
    Read,
    Write,
};

// Reads, or writes, all of size bytes at offset, going on after interruptions and short
// transfers; 0, else the errno.
int TransferAllAt(EDirection direction, int fd, char* bytes, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n =
            direction == EDirection::Read ? ::pread(fd, bytes, size, offset) : ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

// A hidden name beside the target that nothing has yet: "." + name + "." + six random letters.
std::string TemporaryName(const std::string& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint32_t> counter{0};
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(counter.fetch_add(1) * 2654435761u);
    std::string temporary = "." + name + ".";
    for (int i = 0; i < 6; ++i, random /= sizeof kLetters - 1)
        temporary += kLetters[random % (sizeof kLetters - 1)];
    return temporary;
}

// Links an unnamed file under the name in the folder; errno tells why not.
bool LinkUnnamed(int fd, int folderFd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Unnamed files are linked through /proc; without it they could never be given a name.
bool CanLinkUnnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}
} // namespace

int WriteRefusalOf(const CString& path)
{
    struct stat st;
    if (::stat(path.GetString(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return ENXIO;
    if (Faults(CAtomicFile::kAccess) && (g_faultFileName.empty() || g_faultFileName == GetFileNameOfPath(path).Str()))
        return g_fault->error;
    // The rename over the file needs only its folder: the file's own permissions are asked
    // here. Root passes every access check, but a file without a write bit stays read-only.
    if ((st.st_mode & 0222) == 0)
        return EACCES;
    return ::faccessat(AT_FDCWD, path.GetString(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

class CAtomicFile::CStreamBuf : public std::streambuf
{
public:
    explicit CStreamBuf(CAtomicFile& file) : m_file(file) {}

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return m_file.Write(&c, 1) ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return m_file.Write(s, static_cast<size_t>(n)) ? n : 0;
    }

private:
    CAtomicFile& m_file;
};

CAtomicFile::CAtomicFile() = default;

CAtomicFile::~CAtomicFile()
{
    if (!m_committed)
        Abort();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

void CAtomicFile::SetFault(std::optional<SFault> fault, std::string fileName)
{
    g_fault = fault;
    g_faultFileName = std::move(fileName);
}

void CAtomicFile::SetStepHook(StepHook hook)
{
    g_hook = hook;
}

void CAtomicFile::SetUnnamedFiles(BOOL allowed)
{
    g_unnamedAllowed = allowed != FALSE;
}

BOOL CAtomicFile::Begin(const CString& target, EPlace place)
{
    Abort();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
    m_unnamed = false;
    m_inPlace = false;
    m_committed = false;
    m_failed = false;
    m_folderRefused = false;
    m_failure = EFileFailure::None;
    m_error = 0;
    m_place = place;
    m_written = 0;
    m_buffered = 0;
    m_target = ResolveTarget(target);
    m_targetName = GetFileNameOfPath(m_target).Str();
    Reach(kCreate);
    if (Faults(kCreate))
        return Fail(g_fault->error);
    struct stat st;
    if (place == kCreateNew && ::lstat(target.GetString(), &st) == 0)
        return Fail(EEXIST);
    // Only an ordinary file the user may write is replaced: a rename over a device or a FIFO
    // would put a file in its place, one over a folder cannot be, and one over a read-only
    // file would go past its permissions.
    if (const int refusal = WriteRefusalOf(m_target); refusal != 0)
        return Fail(refusal);
    const CString folder = GetFolderOfPath(m_target);
    m_folderFd = ::open(folder.IsEmpty() ? "." : folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return Fail(errno);
    const bool exists = place == kReplace && ::stat(m_target.GetString(), &st) == 0;
    // A file with more than one name keeps them all only when written where it is.
    if (exists && st.st_nlink != 1)
        return BeginInPlace();
    // A new file gets what the plain write would give it: the umask's mode, or the folder's
    // default ACL; one that replaces a file gets all the old file has.
    const mode_t mode = exists ? 0600 : 0666;
    if (g_unnamedAllowed && CanLinkUnnamed()) {
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        m_unnamed = m_fd >= 0;
    }
    if (m_fd < 0) {
        // No unnamed files here: a name of its own, made exclusively.
        for (int tries = 0; tries < 100 && m_fd < 0; ++tries) {
            const std::string name = TemporaryName(m_targetName);
            m_fd = ::openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0)
                m_tempName = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        const int error = errno;
        // The file itself may be written where the folder takes no new file.
        if (exists)
            return BeginInPlace();
        m_folderRefused = error == EACCES || error == EPERM || error == EROFS;
        return Fail(error);
    }
    if (!exists)
        return TRUE;
    const std::optional<Attributes> attributes = AttributesOfPath(m_target);
    if (attributes && GiveWhatTheOldFileHas(m_fd, st, *attributes))
        return TRUE;
    // The new file cannot carry all the old one has: it goes, and the old one is written.
    Abort();
    return BeginInPlace();
}

BOOL CAtomicFile::BeginInPlace()
{
    // The old bytes are read back before the new ones go in, so they can be put back.
    m_fd = ::open(m_target.GetString(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    m_unnamed = false;
    m_inPlace = true;
    return TRUE;
}

CString CAtomicFile::GetFailurePath(const CString& path) const
{
    return m_folderRefused ? GetFolderOfPath(m_target) : path;
}

BOOL CAtomicFile::Fail(int error)
{
    if (m_failure == EFileFailure::None) {
        m_failure = WriteFailureOf(error);
        m_error = error;
    }
    return FALSE;
}

BOOL CAtomicFile::Checkpoint() const
{
    return !Faults(kCheckpoint) && m_fd >= 0;
}

BOOL CAtomicFile::Write(const void* bytes, size_t size)
{
    if (m_failed || m_fd < 0) {
        m_failed = true;
        return FALSE;
    }
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kChunkBytes);
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        // In place the new bytes are held until Commit: the fault is in its write.
        const bool fault = Faults(kWrite) && !m_inPlace;
        if (fault && m_written + m_buffered >= g_fault->afterBytes) {
            m_failed = true;
            return Fail(g_fault->error);
        }
        size_t n = std::min(size, kChunkBytes - m_buffered);
        if (fault)
            n = std::min<uint64_t>(n, g_fault->afterBytes - m_written - m_buffered);
        std::memcpy(m_buffer.get() + m_buffered, p, n);
        m_buffered += n;
        p += n;
        size -= n;
        if (m_buffered == kChunkBytes && !FlushBuffer())
            return FALSE;
    }
    return TRUE;
}

BOOL CAtomicFile::FlushBuffer()
{
    if (m_buffered == 0)
        return !m_failed;
    if (m_fd < 0) {
        m_failed = true;
    } else if (m_inPlace) {
        try {
            m_pending.insert(m_pending.end(), m_buffer.get(), m_buffer.get() + m_buffered);
        } catch (const std::bad_alloc&) {
            m_failed = true;
            Fail(ENOMEM);
        }
        m_written += m_buffered;
        m_buffered = 0;
        return !m_failed;
    } else if (const int error = WriteAllTo(m_fd, m_buffer.get(), m_buffered); error != 0) {
        m_failed = true;
        Fail(error);
    }
    m_written += m_buffered;
    m_buffered = 0;
    Reach(kWrite, m_written);
    return !m_failed;
}

std::ostream& CAtomicFile::Stream()
{
    if (!m_stream) {
        m_streamBuf = std::make_unique<CStreamBuf>(*this);
        m_stream = std::make_unique<std::ostream>(m_streamBuf.get());
    }
    return *m_stream;
}

BOOL CAtomicFile::Commit()
{
    if (m_fd < 0 || m_failed || !FlushBuffer()) {
        Abort();
        return Fail(EIO);
    }
    if (m_inPlace)
        return CommitInPlace();
    // The mode, and all else, of a file replaced was given at Begin; a new file has the
    // plain write's.
    Reach(kSync);
    bool ok = Faults(kSync) ? Fail(g_fault->error) : (::fsync(m_fd) == 0 || Fail(errno));
    if (ok)
        Reach(kRename);
    ok = ok && (Faults(kRename) ? Fail(g_fault->error) : (PutInPlace() || Fail(errno)));
    if (!ok) {
        Abort();
        return FALSE;
    }
    ::close(m_fd);
    m_fd = -1;
    m_committed = true;
    // The new name reaches the disk too.
    Reach(kSyncFolder);
    return ::fsync(m_folderFd) == 0 || errno == EINVAL ? TRUE : Fail(errno);
}

// The new bytes over the old ones in the file itself. The new size is reserved first, so a
// full disk fails before a byte changes; the old bytes are held until the new ones are on
// the disk and put back when anything fails on the way; the file is cut to its new length
// last.
BOOL CAtomicFile::CommitInPlace()
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        Abort();
        return Fail(error);
    }
    const size_t oldSize = static_cast<size_t>(st.st_size);
    const size_t newSize = m_pending.size();
    std::vector<char> old;
    try {
        old.resize(oldSize);
    } catch (const std::bad_alloc&) {
        Abort();
        return Fail(ENOMEM);
    }
    if (const int error = TransferAllAt(EDirection::Read, m_fd, old.data(), oldSize, 0); error != 0) {
        Abort();
        return Fail(error);
    }
    Reach(kRename);
    int error = Faults(kRename) ? g_fault->error : 0;
    // A file system without reservations is written all the same: the old bytes go back on
    // a failure.
    if (error == 0 && newSize > 0 && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        error = errno;
    if (error != 0) {
        // What was reserved past the old end goes again.
        (void)!::ftruncate(m_fd, static_cast<off_t>(oldSize));
        Abort();
        return Fail(error);
    }
    size_t done = 0;
    while (error == 0 && done < newSize) {
        size_t n = std::min(kChunkBytes, newSize - done);
        const bool fault = Faults(kWrite) && done + n > g_fault->afterBytes;
        if (fault)
            n = g_fault->afterBytes > done ? static_cast<size_t>(g_fault->afterBytes - done) : 0;
        error = TransferAllAt(EDirection::Write, m_fd, m_pending.data() + done, n, static_cast<off_t>(done));
        done += n;
        if (error == 0 && fault)
            error = g_fault->error;
        if (error == 0)
            Reach(kWrite, done);
    }
    if (error == 0 && newSize < oldSize && ::ftruncate(m_fd, static_cast<off_t>(newSize)) != 0)
        error = errno;
    if (error == 0)
        Reach(kSync);
    if (error == 0)
        error = Faults(kSync) ? g_fault->error : (::fsync(m_fd) == 0 ? 0 : errno);
    if (error != 0) {
        // The old bytes go back where they were; their room was theirs before.
        TransferAllAt(EDirection::Write, m_fd, old.data(), oldSize, 0);
        (void)!::ftruncate(m_fd, static_cast<off_t>(oldSize));
        ::fsync(m_fd);
        Abort();
        return Fail(error);
    }
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_committed = true;
    return TRUE;
}

BOOL CAtomicFile::PutInPlace()
{
    if (m_place == kCreateNew)
        return PutInFreeName();
    if (!m_unnamed) {
        if (::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_targetName.c_str()) != 0)
            return FALSE;
        m_tempName.clear();
        return TRUE;
    }
    // No target yet: the file gets the target's name and no other.
    if (LinkUnnamed(m_fd, m_folderFd, m_targetName))
        return TRUE;
    if (errno != EEXIST)
        return FALSE;
    // The link and the rename follow each other at once: no step of ours between them.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = TemporaryName(m_targetName);
        if (LinkUnnamed(m_fd, m_folderFd, name)) {
            m_tempName = name;
            if (::renameat(m_folderFd, name.c_str(), m_folderFd, m_targetName.c_str()) != 0)
                return FALSE;
            m_tempName.clear();
            return TRUE;
        }
        if (errno != EEXIST)
            return FALSE;
    }
    return FALSE;
}

// A link fails on a name that is taken, so a file that appeared since Begin stays.
BOOL CAtomicFile::PutInFreeName()
{
    if (m_unnamed)
        return LinkUnnamed(m_fd, m_folderFd, m_targetName) ? TRUE : FALSE;
    if (::linkat(m_folderFd, m_tempName.c_str(), m_folderFd, m_targetName.c_str(), 0) != 0)
        return FALSE;
    ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    return TRUE;
}

void CAtomicFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty() && m_folderFd >= 0)
        ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_buffered = 0;
    m_pending.clear();
    m_pending.shrink_to_fit();
}
