// CLineOpPolyFit4: the line operation "PolyFit4", the line with its least-squares polynomial
// of degree 4 removed.
#pragma once

#include "views/LineOperation.h"

#include <array>

class CLineOpPolyFit4 : public CLineOperation
{
public:
    // Fewer points give a line of zeros: on four the system is singular.
    static constexpr int kMinPoints = 5;
    static constexpr int kDegree = 4;

protected:
    void Compute(const signed char* in, signed char* out, int n) override;

private:
    // S0 .. S8, the sums of x^k over a line of n points: the same for every line of a length,
    // made again only when the length changes.
    using PowerSums = std::array<double, 2 * kDegree + 1>;
    const PowerSums& PowerSumsOf(int n);

    PowerSums m_powerSums{};
    int m_powerSumsOf = -1;
};
