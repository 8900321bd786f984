#include "views/LineOpParabola.h"

#include "views/LineKernels.h"

namespace
{
// The determinant of a row-major 3 x 3 matrix.
double Det3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The determinant with column `column` replaced by t (Cramer's rule).
double Det3WithColumn(const double m[3][3], int column, const double t[3])
{
    double copy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            copy[r][c] = c == column ? t[r] : m[r][c];
    return Det3(copy);
}
} // namespace

const double* CLineOpParabola::PowerSums(int n)
{
    if (m_powerSumsOf != n) {
        // In the order of a pass over the line: from x³ on, the doubles round.
        double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (int x = 0; x < n; ++x) {
            const double xd = x;
            const double x2 = xd * xd;
            s1 += xd;
            s2 += x2;
            s3 += x2 * xd;
            s4 += x2 * x2;
        }
        m_powerSums = {s1, s2, s3, s4};
        m_powerSumsOf = n;
    }
    return m_powerSums.data();
}

void CLineOpParabola::Compute(const signed char* row, signed char* out, int n)
{
    const double* s = PowerSums(n);
    const double s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3];
    double t0 = 0, t1 = 0, t2 = 0;
    // While every partial sum of x²·y stays below 2^53 the doubles add exactly, and the integer
    // sums are the same numbers; past that (lines of about 59000 points) the order of the
    // doubles decides, so they are added as a pass over the line adds them.
    if (128 * LineKernels::SumOfSquaredIndexes(n) < (int64_t{1} << 53)) {
        const LineKernels::SRowSums sums = LineKernels::QuadraticSums(row, n);
        t0 = static_cast<double>(sums.t0);
        t1 = static_cast<double>(sums.t1);
        t2 = static_cast<double>(sums.t2);
    } else {
        for (int x = 0; x < n; ++x) {
            const double xd = x;
            const double y = row[x];
            t0 += y;
            t1 += xd * y;
            t2 += xd * xd * y;
        }
    }
    const double m[3][3] = {{static_cast<double>(n), s1, s2}, {s1, s2, s3}, {s2, s3, s4}};
    const double t[3] = {t0, t1, t2};
    double inverse = 0;
    if (n < kMinPoints || !IsSolvable(Det3(m), inverse)) {
        ZeroLine(out, n);
        return;
    }
    const double a = Det3WithColumn(m, 0, t) * inverse;
    const double b = Det3WithColumn(m, 1, t) * inverse;
    const double c = Det3WithColumn(m, 2, t) * inverse;
    LineKernels::RemoveParabola(row, out, n, a, b, c);
}
