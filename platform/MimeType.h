// The MIME type the desktop's shared database gives a file, by name and by content, as the file
// managers see it (XDG_DATA_DIRS and XDG_DATA_HOME choose the databases).
#pragma once

#include "platform/String.h"

// "application/octet-stream" for a file the database does not know.
CString GetFileMimeType(const CString& path);
