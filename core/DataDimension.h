// CDataDimension: one axis record of a data buffer. Dimension 0 runs along a line, 1 across
// the lines, 2 is the sample value.
#pragma once

#include "platform/String.h"

struct CDataDimension
{
    CString name;
    CString unit;
    double min = 0.0;
    double range = 1.0;
};
