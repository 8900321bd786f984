// CFileFormat: one export format. It writes one file and keeps the text of its last error;
// owners delete it through this base. The two families (whole data-set views and single buffer
// views) bind the view on a class of their own.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <memory>

class CDC;
class CExportStream;
enum class EFileFailure;
class CPalette;
class CWnd;

class CFileFormat
{
public:
    CFileFormat() = default;
    virtual ~CFileFormat() = default;
    CFileFormat(const CFileFormat&) = delete;
    CFileFormat& operator=(const CFileFormat&) = delete;

    // Writes the file; FALSE with the last error set (or, where a format says so, without).
    virtual BOOL Save(CString path, BOOL overwrite) = 0;
    // Formats are for export only: FALSE with "Loading is not supported!".
    virtual BOOL Load(CString path);
    // The last error, then cleared.
    virtual CString TakeLastError();

protected:
    void SetLastError(const char* text) { m_lastError = text; }

    // The format's text for a file that could not be written, followed on a line of its own by
    // why and the file ("Disk full - <path>") when the system told why.
    void SetWriteError(const CString& text, EFileFailure failure, const CString& path);

    // The output file: created or replaced (overwrite), else created new, failing on an
    // existing one; in text mode. NULL with "File access error: " + path and why.
    std::unique_ptr<CExportStream> OpenStream(const CString& path, BOOL overwrite);

    // Puts the file in place when the writer wrote it all (written); else, or when that fails,
    // the old file stays as it was. A failure of the stream sets the format's write-error text
    // with why.
    BOOL CloseStream(CExportStream& stream, BOOL written, const char* writeError, const CString& path);

    // The window's client area as a bitmap file: filled with the dialog face colour, drawn by
    // draw into a memory context with the palette selected, written through the device-
    // independent bitmap. A failed write sets "Writeerror while saveing Bitmap." and why.
    BOOL SaveWindowBitmap(CWnd* wnd, CPalette* palette, const std::function<void(CDC*)>& draw,
                          const CString& path);

private:
    CString m_lastError;
};
