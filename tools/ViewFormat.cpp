/*
 * Holds the run shared by the stream formats of one buffer view: SaveRows checks the view, opens
 * the stream, lets the derived format's function write the rows and closes the stream.
 */
#include "tools/ViewFormat.h"

#include "platform/ExportStream.h"
#include "platform/WaitCursor.h"

BOOL CViewFormat::CheckView()
{
    if (!m_view) {
        SetLastError(kNoViewText);
        return FALSE;
    }
    if (!CExportRows(m_view).HasData()) {
        SetLastError(CExportRows::kNoDataText);
        return FALSE;
    }
    return TRUE;
}

BOOL CViewFormat::SaveRows(const CString& path, BOOL overwrite, BOOL binary, const char* writeError,
                           const std::function<CExportRows::Result(CExportStream& stream, const CExportRows& rows)>& write)
{
    // Checks before OpenStream, so a missing view or an empty buffer fails without touching the
    // file.
    if (!CheckView())
        return FALSE;
    const CWaitCursor busy;
    std::unique_ptr<CExportStream> stream = OpenStream(path, overwrite);
    if (!stream)
        return FALSE;
    stream->SetBinary(binary);
    const CExportRows::Result result = write(*stream, CExportRows(m_view));
    if (const char* error = CExportRows::ErrorText(result, writeError))
        SetLastError(error);
    // Runs after a failed write too, so the stream is closed on both outcomes.
    return CloseStream(*stream, result == CExportRows::kWritten ? TRUE : FALSE, writeError, path);
}
