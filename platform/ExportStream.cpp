#include "platform/ExportStream.h"

#include "platform/Folders.h"
#include "platform/NumericLocaleScope_p.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

CExportStream::~CExportStream()
{
    if (m_fd >= 0)
        Close();
}

BOOL CExportStream::Open(const CString& path, BOOL overwrite)
{
    if (m_fd >= 0)
        Close();
    m_failed = false;
    m_binary = FALSE;
    m_buffer.clear();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    m_fd = ::open(path.GetString(), flags, 0666);
    if (m_fd < 0)
        return FALSE;
    m_buffer.reserve(kBufferBytes);
    return TRUE;
}

void CExportStream::Append(const char* bytes, size_t size)
{
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    if (m_buffer.size() >= kBufferBytes)
        Flush();
}

BOOL CExportStream::Write(const void* bytes, size_t size)
{
    if (m_fd < 0 || m_failed)
        return FALSE;
    const char* at = static_cast<const char*>(bytes);
    if (m_binary) {
        Append(at, size);
        return m_failed ? FALSE : TRUE;
    }
    const char* const end = at + size;
    while (at < end && !m_failed) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!newline) {
            Append(at, static_cast<size_t>(end - at));
            break;
        }
        Append(at, static_cast<size_t>(newline - at));
        Append("\r\n", 2);
        at = newline + 1;
    }
    return m_failed ? FALSE : TRUE;
}

BOOL CExportStream::WriteText(const char* text)
{
    return text ? Write(text, std::strlen(text)) : Write("", 0);
}

BOOL CExportStream::Printf(const char* format, ...)
{
    char small[512];
    std::vector<char> large;
    const char* text = small;
    int length = 0;
    {
        CNumericLocaleScope scope;
        va_list args;
        va_start(args, format);
        length = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        if (length < 0) {
            m_failed = true;
            return FALSE;
        }
        if (static_cast<size_t>(length) >= sizeof small) {
            large.resize(static_cast<size_t>(length) + 1);
            va_start(args, format);
            std::vsnprintf(large.data(), large.size(), format, args);
            va_end(args);
            text = large.data();
        }
    }
    return Write(text, static_cast<size_t>(length));
}

BOOL CExportStream::Flush()
{
    if (m_fd < 0)
        return FALSE;
    if (!m_failed && WriteAllTo(m_fd, m_buffer.data(), m_buffer.size()) != 0)
        m_failed = true;
    m_buffer.clear();
    return m_failed ? FALSE : TRUE;
}

BOOL CExportStream::Close()
{
    if (m_fd < 0)
        return FALSE;
    Flush();
    if (::close(m_fd) != 0)
        m_failed = true;
    m_fd = -1;
    m_buffer.clear();
    return m_failed ? FALSE : TRUE;
}
