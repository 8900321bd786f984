// CLineOpPlane: the line operation "Plane", the line with its least-squares straight line
// removed.
#pragma once

#include "views/LineOperation.h"

class CLineOpPlane : public CLineOperation
{
public:
    // Fewer points give a line of zeros.
    static constexpr int kMinPoints = 4;

protected:
    void Compute(const signed char* in, signed char* out, int n) override;
};
