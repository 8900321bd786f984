#include "platform/AtomicFile.h"

#include "platform/Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The file a path names, with every link resolved; a file not there yet resolves its folder.
CString ResolveTarget(const CString& target)
{
    const CString absolute = GetAbsolutePath(target);
    if (char* resolved = ::realpath(absolute.GetString(), nullptr)) {
        CString path(resolved);
        std::free(resolved);
        return path;
    }
    const CString folder = GetFolderOfPath(absolute);
    if (char* resolved = ::realpath(folder.IsEmpty() ? "." : folder.GetString(), nullptr)) {
        std::string path = resolved;
        std::free(resolved);
        if (path != "/")
            path += "/";
        return CString(path + GetFileNameOfPath(absolute).Str());
    }
    return absolute;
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
    m_committed = false;
    m_failed = false;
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
    if (g_unnamedAllowed && CanLinkUnnamed()) {
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        m_unnamed = m_fd >= 0;
    }
    if (m_fd < 0) {
        // No unnamed files here: a name of its own, made exclusively.
        for (int tries = 0; tries < 100 && m_fd < 0; ++tries) {
            const std::string name = TemporaryName(m_targetName);
            m_fd = ::openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                m_tempName = name;
            else if (errno != EEXIST)
                break;
        }
    }
    return m_fd >= 0 ? TRUE : Fail(errno);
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
        if (Faults(kWrite) && m_written + m_buffered >= g_fault->afterBytes) {
            m_failed = true;
            return Fail(g_fault->error);
        }
        size_t n = std::min(size, kChunkBytes - m_buffered);
        if (Faults(kWrite))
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
    // The old file's permissions, else what a new file would get.
    struct stat st;
    mode_t mode;
    if (::stat(m_target.GetString(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(m_fd, mode) == 0 || Fail(errno);
    if (ok)
        Reach(kSync);
    ok = ok && (Faults(kSync) ? Fail(g_fault->error) : (::fsync(m_fd) == 0 || Fail(errno)));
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
}
