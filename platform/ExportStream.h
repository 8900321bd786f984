// CExportStream: an output file for exports, written whole or not at all. Opened to create or
// replace the file, or to create a new one (failing on an existing file, and at Close on one
// that appeared meanwhile). The new contents replace the target as a whole at Close
// (CAtomicFile: owner, group, mode, ACL, attributes and links kept, nothing left behind); a
// failure anywhere, or a stream that is never closed, leaves the target as it was. In text
// mode every "\n" written becomes CR LF, in binary mode bytes go out as they are; the mode may
// change at any time. Writes are buffered; a failed write, flush or close makes the stream
// failed for good, so a writer may check once per row, and GetFailure then tells why (naming
// GetFailurePath). Numbers are formatted in the "C" locale. There is no lock on the file.
#pragma once

#include "platform/AtomicFile.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>

class CExportStream
{
public:
    CExportStream() = default;
    ~CExportStream() = default;   // unclosed: nothing written
    CExportStream(const CExportStream&) = delete;
    CExportStream& operator=(const CExportStream&) = delete;

    // overwrite: create or replace; else create a new file, failing when it exists.
    // The stream starts in text mode.
    BOOL Open(const CString& path, BOOL overwrite);
    BOOL IsOpen() const { return m_open ? TRUE : FALSE; }

    void SetBinary(BOOL binary) { m_binary = binary; }
    BOOL IsBinary() const { return m_binary; }

    BOOL Write(const void* bytes, size_t size);
    BOOL WriteText(const char* text);
    BOOL Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Everything buffered to the new file.
    BOOL Flush();
    // Flushes and puts the new file in the target's place; FALSE when that failed, or any
    // write before did (the target then stays as it was).
    BOOL Close();

    // Drops what was written: the target stays as it was.
    void Abort();

    // TRUE once a write, flush or close failed.
    BOOL IsFailed() const { return m_failed ? TRUE : FALSE; }
    // Why Open, a write or Close failed.
    EFileFailure GetFailure() const { return m_file.GetFailure(); }
    // What the failure's text names: the folder when the folder refused the file, else path.
    CString GetFailurePath(const CString& path) const { return m_file.GetFailurePath(path); }

private:
    BOOL Put(const char* bytes, size_t size);

    CAtomicFile m_file;
    bool m_open = false;
    BOOL m_binary = FALSE;
    bool m_failed = false;
};
