/*
 * Writes the samples of one buffer view as bytes through SaveRows, with the stream in binary mode.
 */
#include "tools/View8BitFormat.h"


BOOL CView8BitFormat::Save(CString path, BOOL overwrite)
{
    return SaveRows(path, overwrite, TRUE, CExportRows::kDatafileError,
                    [](CExportStream& stream, const CExportRows& rows) { return rows.Write8Bit(stream); });
}
