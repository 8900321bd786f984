/*
 * Hands SaveViews an empty first callback and a second that writes the rows through Write8Bit.
 */
#include "tools/SetView8BitFormat.h"

BOOL CSetView8BitFormat::Save(CString path, BOOL overwrite)
{
    return SaveViews(
        path, overwrite, kNoDataSetViewText, TRUE, CExportRows::kDatafileError, [](CExportStream&) {},
        [](CExportStream& stream, const CExportRows& rows) { return rows.Write8Bit(stream); });
}
