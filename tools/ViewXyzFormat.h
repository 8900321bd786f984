// CViewXyzFormat: "(X,Y,Z)-Points": "x,y,z" per point of each exported row of an image
// view, "x,z" per point of a line view, each "%f".
#pragma once

#include "tools/ViewFormat.h"

class CViewXyzFormat : public CViewFormat
{
public:
    using CViewFormat::CViewFormat;
    BOOL Save(CString path, BOOL overwrite) override;
};
