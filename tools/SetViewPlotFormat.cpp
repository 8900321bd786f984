#include "tools/SetViewPlotFormat.h"

#include "platform/ExportStream.h"
#include "platform/WaitCursor.h"
#include "tools/ExportRows.h"
#include "views/DataSetView.h"

BOOL CSetViewPlotFormat::Save(CString path, BOOL overwrite)
{
    CDataSetView* view = GetView();
    if (!view) {
        SetLastError(kNoDataSetText);
        return FALSE;
    }
    const CWaitCursor busy;
    std::unique_ptr<CExportStream> stream = OpenStream(path, overwrite);
    if (!stream)
        return FALSE;
    stream->Printf("#Views: %d\n#\n", view->GetViewCount());
    BOOL written = FALSE;
    for (CBufferView* each = view->GetFirstView(); each; each = view->GetNextView()) {
        const CExportRows::Result result = CExportRows(each).WritePlotBlock(*stream);
        written = result == CExportRows::kWritten ? TRUE : FALSE;
        if (const char* error = CExportRows::ErrorText(result, CExportRows::kPlotfileError))
            SetLastError(error);
        if (!written)
            break;
        stream->WriteText("\n");
    }
    return CloseStream(*stream, written, CExportRows::kPlotfileError);
}
