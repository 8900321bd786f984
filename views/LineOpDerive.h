// CLineOpDerive: the line operation "Derive", the first differences of the line.
#pragma once

#include "views/LineOperation.h"

class CLineOpDerive : public CLineOperation
{
protected:
    // out[i] = s[i + 1] - s[i] wrapped to a signed byte (not clamped), the last difference
    // repeated at the end; a one-point line gives 0.
    void Compute(const signed char* in, signed char* out, int n) override;
};
