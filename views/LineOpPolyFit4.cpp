#include "views/LineOpPolyFit4.h"

#include "views/Matrix.h"

namespace
{
constexpr int kTerms = CLineOpPolyFit4::kDegree + 1;

// Solves M c = t by Cramer's rule, M[i][j] = s[i + j]. False when the system is singular or a
// matrix could not be had.
bool Solve(const double (&s)[2 * kTerms - 1], const double (&t)[kTerms], double (&c)[kTerms])
{
    CMatrix m(kTerms, kTerms);
    if (!m.IsValid())
        return false;
    for (int i = 1; i <= kTerms; ++i)
        for (int j = 1; j <= kTerms; ++j)
            m(i, j) = s[i + j - 2];
    bool complete = true;
    double inverse = 0;
    const double d = m.Determinant(&complete);
    if (!complete || !CLineOperation::IsSolvable(d, inverse))
        return false;
    for (int k = 1; k <= kTerms; ++k) {
        CMatrix replaced(m);
        if (!replaced.IsValid())
            return false;
        for (int i = 1; i <= kTerms; ++i)
            replaced(i, k) = t[i - 1];
        c[k - 1] = replaced.Determinant(&complete) * inverse;
        if (!complete)
            return false;
    }
    return true;
}
} // namespace

void CLineOpPolyFit4::Compute(const signed char* row, signed char* out, int n)
{
    if (n < kMinPoints) {
        ZeroLine(out, n);
        return;
    }
    double s[2 * kTerms - 1] = {};
    double t[kTerms] = {};
    for (int x = 0; x < n; ++x) {
        const double y = row[x];
        double power = 1.0;
        for (int k = 0; k < 2 * kTerms - 1; ++k) {
            s[k] += power;
            if (k < kTerms)
                t[k] += power * y;
            power *= x;
        }
    }
    double c[kTerms] = {};
    if (!Solve(s, t, c)) {
        ZeroLine(out, n);
        return;
    }
    RemoveFit(row, out, n, [&c](int x) {
        const double xd = x;
        const double x2 = xd * xd;
        return Truncated(c[0] + c[1] * xd + c[2] * x2 + c[3] * x2 * xd + c[4] * x2 * x2);
    });
}
