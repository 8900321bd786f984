// CSetViewBitmapFormat: "Windows Bitmap" of a whole data-set view, as it shows on screen.
#pragma once

#include "tools/SetViewFormat.h"

class CSetViewBitmapFormat : public CSetViewFormat
{
public:
    static constexpr const char* kNoDataSetText = "No DataSet selected.";

    using CSetViewFormat::CSetViewFormat;
    // The bitmap writer replaces the file whatever overwrite says.
    BOOL Save(CString path, BOOL overwrite) override;
};
