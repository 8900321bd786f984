#include "tools/SetView8BitFormat.h"

#include "platform/ExportStream.h"
#include "platform/WaitCursor.h"
#include "tools/ExportRows.h"
#include "views/DataSetView.h"

BOOL CSetView8BitFormat::Save(CString path, BOOL overwrite)
{
    CDataSetView* view = GetView();
    if (!view) {
        SetLastError(kNoDataSetViewText);
        return FALSE;
    }
    const CWaitCursor busy;
    std::unique_ptr<CExportStream> stream = OpenStream(path, overwrite);
    if (!stream)
        return FALSE;
    stream->SetBinary(TRUE);
    BOOL written = FALSE;
    for (CBufferView* each = view->GetFirstView(); each; each = view->GetNextView()) {
        const CExportRows::Result result = CExportRows(each).Write8Bit(*stream);
        written = result == CExportRows::kWritten ? TRUE : FALSE;
        if (const char* error = CExportRows::ErrorText(result, CExportRows::kDatafileError))
            SetLastError(error);
        if (!written)
            break;
    }
    return CloseStream(*stream, written, CExportRows::kDatafileError);
}
