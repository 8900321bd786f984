// CView8BitFormat: "Datafile 8Bit" of one buffer view: one byte per sample (the sample
// + 128) of each exported row, no header.
#pragma once

#include "tools/ViewFormat.h"

class CView8BitFormat : public CViewFormat
{
public:
    using CViewFormat::CViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
