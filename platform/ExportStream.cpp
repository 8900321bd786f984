/*
 * Buffers export output into a CAtomicFile and turns line ends into CR LF in text mode. Printf and
 * WriteText go through Write, and Write goes through Put, which records a failure in m_failed.
 * That mark stops later writes and makes Close abort instead of commit; the next Open clears it.
 */
#include "platform/ExportStream.h"

#include "platform/NumericLocaleScope_p.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

BOOL CExportStream::Open(const CString& path, BOOL overwrite)
{
    // Opening again without Close drops the earlier output.
    if (m_open)
        m_file.Abort();
    m_failed = false;
    m_binary = FALSE;
    // A failed Open does not set m_failed; writes are then refused because m_open is false.
    m_open = m_file.Begin(path, overwrite ? CAtomicFile::kReplace : CAtomicFile::kCreateNew) != FALSE;
    return m_open ? TRUE : FALSE;
}

BOOL CExportStream::Put(const char* bytes, size_t size)
{
    if (!m_file.Write(bytes, size))
        m_failed = true;
    return m_failed ? FALSE : TRUE;
}

BOOL CExportStream::Write(const void* bytes, size_t size)
{
    if (!m_open || m_failed)
        return FALSE;
    const char* at = static_cast<const char*>(bytes);
    if (m_binary)
        return Put(at, size);
    const char* const end = at + size;
    // "a\nb" goes out as "a", CR LF, "b". A CR in the input is passed on as it is, so callers
    // should end lines with "\n" alone.
    while (at < end && !m_failed) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!newline) {
            Put(at, static_cast<size_t>(end - at));
            break;
        }
        Put(at, static_cast<size_t>(newline - at));
        Put("\r\n", 2);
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
        // vsnprintf returns the full length without the NUL: 511 characters fit in the small
        // buffer, while 512 need a second pass into 513 bytes. The first pass used up the
        // arguments, so va_start runs again.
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
    if (!m_open)
        return FALSE;
    if (!m_failed && !m_file.Flush())
        m_failed = true;
    return m_failed ? FALSE : TRUE;
}

BOOL CExportStream::Close()
{
    if (!m_open)
        return FALSE;
    // Cleared first, so a second Close returns FALSE without touching the file.
    m_open = false;
    if (m_failed) {
        m_file.Abort();
        return FALSE;
    }
    if (!m_file.Commit())
        m_failed = true;
    return m_failed ? FALSE : TRUE;
}

void CExportStream::Abort()
{
    if (m_open)
        m_file.Abort();
    m_open = false;
}
