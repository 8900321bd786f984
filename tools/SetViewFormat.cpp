/*
 * Runs the export of all buffer views into one stream: a derived format passes in a header writer
 * and a per-view writer, and SaveViews does the view check, the stream handling and the error
 * texts around them.
 */
#include "tools/SetViewFormat.h"

#include "platform/ExportStream.h"
#include "platform/WaitCursor.h"
#include "views/DataSetView.h"

BOOL CSetViewFormat::SaveViews(const CString& path, BOOL overwrite, const char* noViewText, BOOL binary,
                               const char* writeError, const std::function<void(CExportStream& stream)>& header,
                               const std::function<CExportRows::Result(CExportStream& stream, const CExportRows& rows)>& writeView)
{
    if (!m_view) {
        SetLastError(noViewText);
        return FALSE;
    }
    const CWaitCursor busy;
    std::unique_ptr<CExportStream> stream = OpenStream(path, overwrite);
    if (!stream)
        return FALSE;
    stream->SetBinary(binary);
    header(*stream);
    // Starts as FALSE so that a set without buffer views reaches CloseStream as not written,
    // although its header has already gone out.
    BOOL written = FALSE;
    for (CBufferView* each = m_view->GetFirstView(); each; each = m_view->GetNextView()) {
        const CExportRows::Result result = writeView(*stream, CExportRows(each));
        if (const char* error = CExportRows::ErrorText(result, writeError))
            SetLastError(error);
        written = result == CExportRows::kWritten ? TRUE : FALSE;
        // Leaves the loop instead of returning, so that CloseStream still runs after a failed
        // view.
        if (!written)
            break;
    }
    return CloseStream(*stream, written, writeError, path);
}
