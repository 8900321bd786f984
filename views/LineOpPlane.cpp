#include "views/LineOpPlane.h"

void CLineOpPlane::Compute(const signed char* row, signed char* out, int n)
{
    double s1 = 0, s2 = 0, t0 = 0, t1 = 0;
    for (int x = 0; x < n; ++x) {
        const double xd = x;
        const double y = row[x];
        s1 += xd;
        s2 += xd * xd;
        t0 += y;
        t1 += xd * y;
    }
    const double s0 = n;
    double inverse = 0;
    if (n < kMinPoints || !IsSolvable(s0 * s2 - s1 * s1, inverse)) {
        ZeroLine(out, n);
        return;
    }
    const double intercept = (t0 * s2 - s1 * t1) * inverse;
    const double slope = (s0 * t1 - t0 * s1) * inverse;
    RemoveFit(row, out, n, [=](int x) { return Truncated(slope * x + intercept); });
}
