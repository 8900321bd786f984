// CLineOpPolyFit4: the line operation "PolyFit4", the line with its least-squares polynomial
// of degree 4 removed.
#pragma once

#include "views/LineOperation.h"

class CLineOpPolyFit4 : public CLineOperation
{
public:
    // Fewer points give a line of zeros: on four the system is singular.
    static constexpr int kMinPoints = 5;
    static constexpr int kDegree = 4;

protected:
    void Compute(const signed char* in, signed char* out, int n) override;
};
