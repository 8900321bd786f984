/*
 * Gives export formats their common work: error texts, opening and closing the output stream, and
 * saving a window's picture as a bitmap. A stream format calls OpenStream, writes, and passes its
 * result to CloseStream, which decides whether the new file takes its place. Failures end up in
 * m_lastError, which the caller collects once through TakeLastError.
 */
#include "tools/FileFormat.h"

#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/ExportStream.h"
#include "platform/GdiObject.h"
#include "platform/Palette.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd.h"
#include "views/Dib.h"

BOOL CFileFormat::Load(CString)
{
    SetLastError("Loading is not supported!");
    return FALSE;
}

CString CFileFormat::TakeLastError()
{
    // Copied first, since clearing the member would lose the text.
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

void CFileFormat::SetWriteError(const CString& text, EFileFailure failure, const CString& path)
{
    m_lastError = text;
    // Without a known cause the message is the format's text alone.
    if (failure != EFileFailure::None)
        m_lastError += "\n" + FileFailureText(failure, path);
}

std::unique_ptr<CExportStream> CFileFormat::OpenStream(const CString& path, BOOL overwrite)
{
    auto stream = std::make_unique<CExportStream>();
    if (!stream->Open(path, overwrite)) {
        SetWriteError("File access error: " + path, stream->GetFailure(), stream->GetFailurePath(path));
        return nullptr;
    }
    return stream;
}

BOOL CFileFormat::CloseStream(CExportStream& stream, BOOL written, const char* writeError, const CString& path)
{
    // A writer that stopped short (a view with nothing to export among them) leaves the file
    // unfinished: the old one stays.
    if (!written && !stream.IsFailed()) {
        stream.Abort();
        return FALSE;
    }
    // A failed stream comes here too, even when written is FALSE, so that its cause reaches the
    // error text.
    if (!stream.Close()) {
        SetWriteError(writeError, stream.GetFailure(), stream.GetFailurePath(path));
        return FALSE;
    }
    return written;
}

// Draws the client area into a memory bitmap and saves that, so the picture comes from draw and
// not from the screen, where other windows may cover it.
BOOL CFileFormat::SaveWindowBitmap(CWnd* wnd, CPalette* palette, const std::function<void(CDC*)>& draw,
                                   const CString& path)
{
    CRect client;
    wnd->GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();

    CClientDC screen(wnd);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, width, height);
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const CRect all(0, 0, width, height);
    memory.FillRect(&all, GetSysColorBrush(COLOR_3DFACE));
    // With no pen, shapes get no outline unless draw selects a pen of its own.
    memory.SelectStockObject(NULL_PEN);
    // The palette has to be selected and realized before draw, so that its colours map through it.
    CPalette* oldPalette = palette ? memory.SelectPalette(palette, FALSE) : nullptr;
    if (palette)
        memory.RealizePalette();
    draw(&memory);
    if (palette)
        memory.SelectPalette(oldPalette, FALSE);
    // Deselected (the pen goes with the context): a selected bitmap cannot be copied.
    memory.SelectObject(oldBitmap);
    memory.DeleteDC();

    CDib dib;
    // If CreateFromBitmap fails, SaveBmp does not run and failure stays None, so the message names
    // no cause.
    EFileFailure failure = EFileFailure::None;
    CString named = path;
    if (!dib.CreateFromBitmap(bitmap, palette) || !dib.SaveBmp(path, &failure, &named)) {
        SetWriteError("Writeerror while saveing Bitmap.", failure, named);
        return FALSE;
    }
    return TRUE;
}
