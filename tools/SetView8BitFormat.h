// CSetView8BitFormat: "Datafile 8Bit", the processed rows of every buffer view of a data-set
// view one after the other, one byte per sample (the sample + 128), no header.
#pragma once

#include "tools/SetViewFormat.h"

class CSetView8BitFormat : public CSetViewFormat
{
public:
    static constexpr const char* kNoDataSetViewText = "No DataSetView selected.";

    using CSetViewFormat::CSetViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
