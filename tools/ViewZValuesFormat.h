// CViewZValuesFormat: "Comma separated z values": one text line of heights per
// exported row, "%f" for image views, four significant digits for a line view.
#pragma once

#include "tools/ViewFormat.h"

class CViewZValuesFormat : public CViewFormat
{
public:
    using CViewFormat::CViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
