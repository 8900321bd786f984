/*
 * Writes the plot block of one buffer view through SaveRows, with the stream in text mode.
 */
#include "tools/ViewPlotFormat.h"


BOOL CViewPlotFormat::Save(CString path, BOOL overwrite)
{
    return SaveRows(path, overwrite, FALSE, CExportRows::kPlotfileError,
                    [](CExportStream& stream, const CExportRows& rows) { return rows.WritePlotBlock(stream); });
}
