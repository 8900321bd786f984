#include "tools/ViewZValuesFormat.h"

#include "platform/ExportStream.h"

BOOL CViewZValuesFormat::Save(CString path, BOOL overwrite)
{
    return SaveRows(path, overwrite, FALSE, CExportRows::kPlotfileError, [](CExportStream& stream, const CExportRows& rows) {
        const int points = rows.GetPoints();
        // A line's heights in nine significant digits: fewer merge neighbouring samples once the
        // line sits on an offset.
        const char* const number = rows.IsLineView() ? "%.9g" : "%f";
        return rows.WriteRows(stream, [&](int, const signed char* row) {
            for (int i = 0; i < points; ++i) {
                if (i > 0)
                    stream.WriteText(",");
                stream.Printf(number, rows.Height(row[i]));
            }
            stream.WriteText("\n");
        });
    });
}
