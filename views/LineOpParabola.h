// CLineOpParabola: the line operation "Parabola", the line with its least-squares parabola
// removed.
#pragma once

#include "views/LineOperation.h"

class CLineOpParabola : public CLineOperation
{
public:
    // Fewer points give a line of zeros.
    static constexpr int kMinPoints = 4;

protected:
    void Compute(const signed char* in, signed char* out, int n) override;
};
