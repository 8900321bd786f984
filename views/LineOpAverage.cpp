#include "views/LineOpAverage.h"

#include "views/LineKernels.h"

void CLineOpAverage::Compute(const signed char* row, signed char* out, int n)
{
    const int sum = static_cast<int>(LineKernels::LinearSums(row, n).t0);
    // Integer division truncates toward zero: -157 / 4 is -39.
    LineKernels::RemoveMean(row, out, n, sum / n);
}
