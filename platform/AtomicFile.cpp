#include "platform/AtomicFile.h"

#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::optional<CAtomicFile::SFault> g_fault;

bool Faults(CAtomicFile::EStep step)
{
    return g_fault && g_fault->step == step;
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

bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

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
}

void CAtomicFile::SetFault(std::optional<SFault> fault)
{
    g_fault = fault;
}

BOOL CAtomicFile::Begin(const CString& target)
{
    Abort();
    m_committed = false;
    m_failed = false;
    m_written = 0;
    m_buffered = 0;
    m_target = ResolveTarget(target);
    if (Faults(kCreate))
        return FALSE;
    const CString folder = GetFolderOfPath(m_target);
    std::string name = (folder.IsEmpty() ? CString(".") : folder).Str();
    if (name.back() != '/')
        name += "/";
    name += "." + GetFileNameOfPath(m_target).Str() + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return FALSE;
    m_tempPath = CString(name);
    return TRUE;
}

BOOL CAtomicFile::Checkpoint() const
{
    return !Faults(kCheckpoint) && !m_tempPath.IsEmpty();
}

BOOL CAtomicFile::Reopen()
{
    if (m_tempPath.IsEmpty())
        return FALSE;
    FlushBuffer();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (Faults(kReopen))
        return FALSE;
    m_fd = ::open(m_tempPath.GetString(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return m_fd >= 0;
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
            return FALSE;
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
    if (m_fd < 0 || !WriteAll(m_fd, m_buffer.get(), m_buffered))
        m_failed = true;
    m_written += m_buffered;
    m_buffered = 0;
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
    if (m_tempPath.IsEmpty() || m_fd < 0 || m_failed || !FlushBuffer()) {
        Abort();
        return FALSE;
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
    bool ok = ::fchmod(m_fd, mode) == 0;
    ok = ok && !Faults(kSync) && ::fsync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    ok = ok && !Faults(kRename) && ::rename(m_tempPath.GetString(), m_target.GetString()) == 0;
    if (!ok) {
        Abort();
        return FALSE;
    }
    m_committed = true;
    m_tempPath.Empty();
    return TRUE;
}

void CAtomicFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.IsEmpty())
        ::unlink(m_tempPath.GetString());
    m_tempPath.Empty();
    m_buffered = 0;
}
