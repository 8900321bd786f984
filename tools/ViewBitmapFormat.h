// CViewBitmapFormat: "Windows Bitmap" of one buffer view, as it shows on screen.
#pragma once

#include "tools/ViewFormat.h"

class CViewBitmapFormat : public CViewFormat
{
public:
    using CViewFormat::CViewFormat;
    // The bitmap writer replaces the file whatever overwrite says.
    BOOL Save(CString path, BOOL overwrite) override;
};
