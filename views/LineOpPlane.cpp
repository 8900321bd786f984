#include "views/LineOpPlane.h"

#include "views/LineKernels.h"

void CLineOpPlane::Compute(const signed char* row, signed char* out, int n)
{
    // The sums are integers below 2^53: summed in integers they are the doubles a sum in
    // doubles gives, in any order.
    const LineKernels::SRowSums sums = LineKernels::LinearSums(row, n);
    const double s1 = static_cast<double>(LineKernels::SumOfIndexes(n));
    const double s2 = static_cast<double>(LineKernels::SumOfSquaredIndexes(n));
    const double t0 = static_cast<double>(sums.t0);
    const double t1 = static_cast<double>(sums.t1);
    const double s0 = n;
    double inverse = 0;
    if (n < kMinPoints || !IsSolvable(s0 * s2 - s1 * s1, inverse)) {
        ZeroLine(out, n);
        return;
    }
    const double intercept = (t0 * s2 - s1 * t1) * inverse;
    const double slope = (s0 * t1 - t0 * s1) * inverse;
    LineKernels::RemoveLine(row, out, n, slope, intercept);
}
