#include "views/LineOpPolyFit4.h"

#include "views/LineKernels.h"
#include "views/Matrix.h"

#include <algorithm>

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

const CLineOpPolyFit4::PowerSums& CLineOpPolyFit4::PowerSumsOf(int n)
{
    if (m_powerSumsOf != n) {
        // In the order of a pass over the line, the powers by repeated products: from x^4 on,
        // the doubles round.
        m_powerSums = {};
        for (int x = 0; x < n; ++x) {
            double power = 1.0;
            for (double& sum : m_powerSums) {
                sum += power;
                power *= x;
            }
        }
        m_powerSumsOf = n;
    }
    return m_powerSums;
}

void CLineOpPolyFit4::Compute(const signed char* row, signed char* out, int n)
{
    if (n < kMinPoints) {
        ZeroLine(out, n);
        return;
    }
    double s[2 * kTerms - 1];
    std::copy(PowerSumsOf(n).begin(), PowerSumsOf(n).end(), s);
    // The sums of x^k·y from k = 3 on pass beyond 2^53 on lines of some thousand points, so
    // their order decides: they are added as a pass over the line adds them, the powers by
    // repeated products. Those of y, x·y and x²·y are exact integers as long as the parabola's
    // are (LineOpParabola.cpp).
    double t[kTerms] = {};
    if (128 * LineKernels::SumOfSquaredIndexes(n) < (int64_t{1} << 53)) {
        const LineKernels::SRowSums sums = LineKernels::QuadraticSums(row, n);
        t[0] = static_cast<double>(sums.t0);
        t[1] = static_cast<double>(sums.t1);
        t[2] = static_cast<double>(sums.t2);
        double t3 = 0.0;
        double t4 = 0.0;
        for (int x = 0; x < n; ++x) {
            const double y = row[x];
            const double xd = x;
            const double x3 = xd * xd * xd;
            t3 += x3 * y;
            t4 += x3 * xd * y;
        }
        t[3] = t3;
        t[4] = t4;
    } else {
        for (int x = 0; x < n; ++x) {
            const double y = row[x];
            double power = 1.0;
            for (int k = 0; k < kTerms; ++k) {
                t[k] += power * y;
                power *= x;
            }
        }
    }
    double c[kTerms] = {};
    if (!Solve(s, t, c)) {
        ZeroLine(out, n);
        return;
    }
    LineKernels::RemoveQuartic(row, out, n, c);
}
