/*
 * Exports all buffer views of a data-set view as one text stream, the view count first and then a
 * plot block for each view.
 */
#include "tools/SetViewPlotFormat.h"

#include "platform/ExportStream.h"
#include "views/DataSetView.h"

BOOL CSetViewPlotFormat::Save(CString path, BOOL overwrite)
{
    CDataSetView* view = GetView();
    // The view may be null here: SaveViews tests it before it calls the header lambda, which
    // dereferences it.
    return SaveViews(
        path, overwrite, kNoDataSetText, FALSE, CExportRows::kPlotfileError,
        [view](CExportStream& stream) { stream.Printf("#Views: %d\n#\n", view->GetViewCount()); },
        [](CExportStream& stream, const CExportRows& rows) {
            const CExportRows::Result result = rows.WritePlotBlock(stream);
            // Two empty lines between the blocks of the views.
            if (result == CExportRows::kWritten)
                stream.WriteText("\n");
            return result;
        });
}
