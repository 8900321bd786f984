// CViewPlotFormat: "Plotfile ASCII" of one buffer view: its plot block alone.
#pragma once

#include "tools/ViewFormat.h"

class CViewPlotFormat : public CViewFormat
{
public:
    using CViewFormat::CViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
