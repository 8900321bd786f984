// CLineOpParabola: the line operation "Parabola", the line with its least-squares parabola
// removed.
#pragma once

#include "views/LineOperation.h"

#include <array>

class CLineOpParabola : public CLineOperation
{
public:
    // Fewer points give a line of zeros.
    static constexpr int kMinPoints = 4;

protected:
    void Compute(const signed char* in, signed char* out, int n) override;

private:
    // S1 .. S4, the sums of x^k over a line of n points: the same for every line of a length,
    // made again only when the length changes.
    const double* PowerSums(int n);

    std::array<double, 4> m_powerSums{};
    int m_powerSumsOf = -1;
};
