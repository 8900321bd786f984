// CExportStream: an output file for exports. Opened to create or truncate the file, or to
// create a new one (failing on an existing file). In text mode every "\n" written becomes
// CR LF, in binary mode bytes go out as they are; the mode may change at any time. Writes are
// buffered; a failed write, flush or close makes the stream failed for good, so a writer may
// check once per row. Numbers are formatted in the "C" locale. There is no lock on the file.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

class CExportStream
{
public:
    CExportStream() = default;
    ~CExportStream();                    // closes, ignoring failures
    CExportStream(const CExportStream&) = delete;
    CExportStream& operator=(const CExportStream&) = delete;

    // overwrite: create or truncate; else create a new file, failing when it exists.
    // The stream starts in text mode.
    BOOL Open(const CString& path, BOOL overwrite);
    BOOL IsOpen() const { return m_fd >= 0; }

    void SetBinary(BOOL binary) { m_binary = binary; }
    BOOL IsBinary() const { return m_binary; }

    BOOL Write(const void* bytes, size_t size);
    BOOL WriteText(const char* text);
    BOOL Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Everything buffered to the file.
    BOOL Flush();
    // Flushes and closes; FALSE when either failed, or any write before did.
    BOOL Close();

    // TRUE once a write, flush or close failed.
    BOOL IsFailed() const { return m_failed ? TRUE : FALSE; }

private:
    void Append(const char* bytes, size_t size);

    static constexpr size_t kBufferBytes = size_t(1) << 16;

    int m_fd = -1;
    BOOL m_binary = FALSE;
    bool m_failed = false;
    std::vector<char> m_buffer;
};
