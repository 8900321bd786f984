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

    // The output file: created or truncated (overwrite), else created new, failing on an
    // existing one; in text mode. NULL with "File access error: " + path.
    std::unique_ptr<CExportStream> OpenStream(const CString& path, BOOL overwrite);

    // Flushes and closes the stream; a failure sets the format's write-error text. The
    // writer's result is kept only when the file is complete.
    BOOL CloseStream(CExportStream& stream, BOOL written, const char* writeError);

    // The window's client area as a bitmap file: filled with the dialog face colour, drawn by
    // draw into a memory context with the palette selected, written through the device-
    // independent bitmap. A failed write sets "Writeerror while saveing Bitmap.".
    BOOL SaveWindowBitmap(CWnd* wnd, CPalette* palette, const std::function<void(CDC*)>& draw,
                          const CString& path);

private:
    CString m_lastError;
};
