#include "views/LineOpAverage.h"

void CLineOpAverage::Compute(const signed char* row, signed char* out, int n)
{
    int sum = 0;
    for (int x = 0; x < n; ++x)
        sum += row[x];
    // Integer division truncates toward zero: -157 / 4 is -39.
    const int mean = sum / n;
    RemoveFit(row, out, n, [mean](int) { return mean; });
}
