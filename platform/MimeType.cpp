/*
 * Looks the path up in Qt's MIME database and returns the type's name.
 */
#include "platform/MimeType.h"

#include "platform/QtText_p.h"

#include <QMimeDatabase>

CString GetFileMimeType(const CString& path)
{
    const QMimeDatabase database;
    return FromQString(database.mimeTypeForFile(ToQString(path)).name());
}
