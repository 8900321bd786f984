// CSetViewPlotFormat: "Plotfile ASCII" of a data-set view: "#Views: " and "#", then one block
// per buffer view, blocks separated by two empty lines.
#pragma once

#include "tools/SetViewFormat.h"

class CSetViewPlotFormat : public CSetViewFormat
{
public:
    static constexpr const char* kNoDataSetText = "No DataSet selected.";

    using CSetViewFormat::CSetViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
