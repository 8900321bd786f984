/*
 * Writes one buffer view as text with a line per sample, the sample converted to a physical
 * height.
 */
#include "tools/ViewXyzFormat.h"

#include "platform/ExportStream.h"

BOOL CViewXyzFormat::Save(CString path, BOOL overwrite)
{
    return SaveRows(path, overwrite, FALSE, CExportRows::kFileError, [](CExportStream& stream, const CExportRows& rows) {
        const int points = rows.GetPoints();
        return rows.WriteRows(stream, [&](int line, const signed char* row) {
            if (rows.IsLineView()) {
                for (int i = 0; i < points; ++i)
                    stream.Printf("%f,%f\n", rows.X(i), rows.Height(row[i]));
            } else {
                // The whole row shares one y, so it is worked out once: a row of 3 points gives 3
                // lines with the same middle value.
                const double y = rows.Y(line);
                for (int i = 0; i < points; ++i)
                    stream.Printf("%f,%f,%f\n", rows.X(i), y, rows.Height(row[i]));
            }
        });
    });
}
