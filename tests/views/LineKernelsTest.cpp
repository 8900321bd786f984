// The line operations' loops on both instruction-set paths: byte for byte the same as each
// other and as the operations' arithmetic done one sample at a time in doubles, over random
// rows of every length from 1 to 70 and of 4096, full of the saturated end values and of steps
// whose residuals clamp.
#include "core/DataBuffer.h"
#include "core/NumericHelpers.h"
#include "platform/VectorPath.h"
#include "tests/support/RowLengths.h"
#include "views/LineKernels.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"
#include "views/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Row = std::vector<signed char>;

// The residual rule of the fitting operations, one sample at a time.
template <class Fit>
Row Residuals(const Row& in, Fit fit)
{
    Row out(in.size());
    for (size_t x = 0; x < in.size(); ++x) {
        const int s = in[x];
        // The end values -128, -127 and 127 mark saturated samples and pass through unchanged; the
        // fit is not even evaluated for them.
        if (s <= -127 || s >= 127) {
            out[x] = static_cast<signed char>(s);
            continue;
        }
        // The fit may return the lowest int, and subtracting that from a sample of 0 or more would
        // overflow in int.
        int64_t r = int64_t{s} - fit(static_cast<int>(x));
        // A sample of -123 under a fitted value of 50 leaves -173, which is stored as -128.
        out[x] = static_cast<signed char>(r < -128 ? -128 : r > 127 ? 127 : r);
    }
    return out;
}

// The integer division cuts towards zero: a sum of -7 over 2 points gives a mean of -3. Saturated
// samples count in the mean although Residuals leaves them alone. The row must not be empty.
Row ReferenceAverage(const Row& in)
{
    int sum = 0;
    for (signed char s : in)
        sum += s;
    const int mean = sum / static_cast<int>(in.size());
    return Residuals(in, [mean](int) { return mean; });
}

// Least-squares line through the points (x, sample). s1 and s2 sum x and x², t0 and t1 sum the
// samples and x times the samples. For 10, 20, 30, 40 these are 6, 14, 100 and 200, so d = 4 * 14
// - 36 = 20, the intercept is 200 / 20 = 10 and the slope is (800 - 600) / 20 = 10.
Row ReferencePlane(const Row& in)
{
    const int n = static_cast<int>(in.size());
    double s1 = 0, s2 = 0, t0 = 0, t1 = 0;
    for (int x = 0; x < n; ++x) {
        const double xd = x;
        s1 += xd;
        s2 += xd * xd;
        t0 += in[x];
        t1 += xd * in[x];
    }
    const double d = n * s2 - s1 * s1;
    // Rows under four points give zeros throughout, even where a sample is saturated, since
    // Residuals is not reached.
    if (n < 4 || d == 0.0)
        return Row(in.size(), 0);
    // Multiplying by the reciprocal can round differently from dividing. As the fitted value is
    // truncated, a difference in the last bit can move a residual by one, so the form of the
    // arithmetic matters for a byte-for-byte comparison.
    const double inverse = 1.0 / d;
    const double intercept = (t0 * s2 - s1 * t1) * inverse;
    const double slope = (n * t1 - t0 * s1) * inverse;
    return Residuals(in, [=](int x) { return TruncateToInt(slope * x + intercept); });
}

// Expansion along the first row. The order of the products decides the rounding, so rearranging it
// can change results.
double Det3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Least-squares parabola from the 3 x 3 normal equations, solved by Cramer's rule. The sums s1 to
// s4 are of the powers of x, and t0 to t2 are of the samples times x^0 to x^2.
Row ReferenceParabola(const Row& in)
{
    const int n = static_cast<int>(in.size());
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
    for (int x = 0; x < n; ++x) {
        const double xd = x, x2 = xd * xd, y = in[x];
        s1 += xd;
        s2 += x2;
        s3 += x2 * xd;
        s4 += x2 * x2;
        t0 += y;
        t1 += xd * y;
        t2 += x2 * y;
    }
    const double m[3][3] = {{static_cast<double>(n), s1, s2}, {s1, s2, s3}, {s2, s3, s4}};
    const double t[3] = {t0, t1, t2};
    const double d = Det3(m);
    // Three points would already determine a parabola, but the rule is the same as for the line:
    // fewer than four give zeros.
    if (n < 4 || d == 0.0)
        return Row(in.size(), 0);
    double c[3];
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                replaced[r][k] = k == column ? t[r] : m[r][k];
        // Coefficient number column is the determinant with that column replaced by the right-hand
        // side, over the determinant of the whole matrix.
        c[column] = Det3(replaced) * (1.0 / d);
    }
    // Evaluated in nested form, unlike the fourth-degree fit below, which multiplies the powers
    // out. The two forms round differently and must not be swapped.
    return Residuals(in, [&c](int x) { return TruncateToInt((c[2] * x + c[1]) * x + c[0]); });
}

// Fourth-degree least-squares fit by Cramer's rule on a 5 x 5 matrix. Its five coefficients need
// at least five points; shorter rows give zeros.
Row ReferencePolyFit4(const Row& in)
{
    const int n = static_cast<int>(in.size());
    if (n < 5)
        return Row(in.size(), 0);
    double s[9] = {};
    double t[5] = {};
    for (int x = 0; x < n; ++x) {
        // Starting at 1 makes s[0] the number of points and lets x = 0 count in s[0] and t[0]
        // only.
        double power = 1.0;
        for (int k = 0; k < 9; ++k) {
            s[k] += power;
            if (k < 5)
                t[k] += power * in[x];
            power *= x;
        }
    }
    CMatrix m(5, 5);
    // CMatrix is indexed from 1, so element (i, j) holds the sum of x^(i + j - 2): (1, 1) is s[0]
    // and (5, 5) is s[8].
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            m(i, j) = s[i + j - 2];
    const double d = m.Determinant();
    // The finiteness test also catches a determinant that has overflowed or become NaN, which a
    // comparison with zero lets through.
    if (d == 0.0 || !std::isfinite(d))
        return Row(in.size(), 0);
    double c[5];
    for (int k = 1; k <= 5; ++k) {
        // Each coefficient starts from a fresh copy, so the column replaced in the round before is
        // back in place.
        CMatrix replaced(m);
        for (int i = 1; i <= 5; ++i)
            replaced(i, k) = t[i - 1];
        c[k - 1] = replaced.Determinant() * (1.0 / d);
    }
    return Residuals(in, [&c](int x) {
        const double xd = x, x2 = xd * xd;
        return TruncateToInt(c[0] + c[1] * xd + c[2] * x2 + c[3] * x2 * xd + c[4] * x2 * x2);
    });
}

// Random rows: uniform, mostly the end values, and steps between -126 and 126 with noise, whose
// fits leave residuals beyond the sample range.
Row RandomRow(std::mt19937& random, int n, int kind)
{
    Row row(static_cast<size_t>(n));
    std::uniform_int_distribution<int> any(-128, 127);
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> noise(-3, 3);
    // The step may fall at 0 or at n, which gives rows that are entirely high or entirely low.
    const int step = std::uniform_int_distribution<int>(0, n)(random);
    for (int x = 0; x < n; ++x) {
        int s = any(random);
        if (kind == 1) {
            // Five of six picks are values at the edge of the rule: -128, -127 and 127 are passed
            // through, while -126 and 126 are the outermost samples still fitted.
            const int ends[] = {-128, -127, 127, -126, 126, s};
            s = ends[pick(random)];
        } else if (kind == 2) {
            // With noise of up to 3 the samples stay within -126 and 126, so none is saturated and
            // the fit is taken from every one of them.
            s = (x < step ? -123 : 123) + noise(random);
        }
        row[static_cast<size_t>(x)] = static_cast<signed char>(s);
    }
    return row;
}

// Runs the operations and their kernels on the path selected through VectorPath. That selection is
// global to the process, so every test has to leave it as it found it.
class LineKernelsTest : public ::testing::Test
{
protected:
    // Needed even though Apply resets the path itself: the kernel tests switch it directly, and a
    // failed ASSERT returns with the baseline still forced.
    void TearDown() override { VectorPath::ForceBaseline(false); }

    // The operation's line for row on the path asked for.
    static Row Apply(WORD index, const Row& row, bool baseline)
    {
        VectorPath::ForceBaseline(baseline);
        // A buffer of a single line; its length is a WORD, so a row may have at most 65535 points.
        CDataBuffer buffer(static_cast<WORD>(row.size()), 1, 0);
        std::copy(row.begin(), row.end(), buffer.GetLine(0));
        std::unique_ptr<CLineOperation> operation(CLineOperationList().Create(index));
        operation->SetSource(&buffer);
        const signed char* out = operation->Apply(0);
        // The result is copied out while the operation and the buffer still exist, as both go at
        // the end of this function.
        Row result(out, out + row.size());
        VectorPath::ForceBaseline(false);
        return result;
    }
};

TEST_F(LineKernelsTest, BothPathsGiveTheOperationsArithmeticByteForByte)
{
    using L = CLineOperationList;
    // The fixed seed gives the same rows in each run, so a failure can be repeated.
    std::mt19937 random(61);
    for (int n : RowLengths({4096})) {
        for (int kind = 0; kind < 3; ++kind) {
            const Row row = RandomRow(random, n, kind);
            SCOPED_TRACE(::testing::Message() << n << " points, kind " << kind);
            for (WORD index : {L::kAverage, L::kPlane, L::kDerive, L::kParabola, L::kPolyFit4}) {
                SCOPED_TRACE(L().GetName(index).GetString());
                const Row wide = Apply(index, row, false);
                // This is the only check kDerive gets here, as it has no reference function; the
                // fits are also compared with theirs.
                EXPECT_EQ(wide, Apply(index, row, true));
                if (index == L::kAverage) {
                    EXPECT_EQ(wide, ReferenceAverage(row));
                } else if (index == L::kPlane) {
                    EXPECT_EQ(wide, ReferencePlane(row));
                } else if (index == L::kParabola) {
                    EXPECT_EQ(wide, ReferenceParabola(row));
                } else if (index == L::kPolyFit4) {
                    EXPECT_EQ(wide, ReferencePolyFit4(row));
                }
            }
        }
    }
}

TEST_F(LineKernelsTest, LongLinesKeepTheArithmeticOfTheirLength)
{
    // The longest lines a buffer holds: past about 59000 points the parabola's sums of x²·y
    // round in doubles, and the power sums of every fit long before.
    using L = CLineOperationList;
    std::mt19937 random(7);
    // 65535 is the largest WORD and so the longest line possible. The step rows of kind 2 keep all
    // samples in the fit and drive residuals into the clamp.
    for (int n : {40000, 65535}) {
        const Row row = RandomRow(random, n, 2);
        SCOPED_TRACE(n);
        EXPECT_EQ(Apply(L::kPlane, row, false), ReferencePlane(row));
        EXPECT_EQ(Apply(L::kParabola, row, false), ReferenceParabola(row));
        EXPECT_EQ(Apply(L::kParabola, row, true), ReferenceParabola(row));
        EXPECT_EQ(Apply(L::kPolyFit4, row, false), ReferencePolyFit4(row));
        EXPECT_EQ(Apply(L::kPolyFit4, row, true), ReferencePolyFit4(row));
    }
}
TEST_F(LineKernelsTest, RowSumsAreExactOnBothPaths)
{
    // The extremes of every sample at the longest row are where narrow sums would overflow.
    std::mt19937 random(3);
    // 4127 is 4096 + 31, a long row whose length is no multiple of a usual vector width, so
    // leftover points have to be summed as well.
    for (int n : RowLengths({4096, 4127, 65535})) {
        for (int kind = 0; kind < 3; ++kind) {
            Row row = RandomRow(random, n, 0);
            if (kind > 0)
                std::fill(row.begin(), row.end(), static_cast<signed char>(kind == 1 ? -128 : 127));
            // The expected sums are taken in 64-bit integers and are exact. At 65535 points of
            // -128, t1 is about -2.7e11, beyond 32 bits, and t2 about -1.2e16, well within 64.
            int64_t t0 = 0, t1 = 0, t2 = 0;
            for (int x = 0; x < n; ++x) {
                t0 += row[static_cast<size_t>(x)];
                t1 += int64_t{x} * row[static_cast<size_t>(x)];
                // The widening has to come before the first product: 65534 squared is about 4.3e9
                // and would overflow an int.
                t2 += int64_t{x} * x * row[static_cast<size_t>(x)];
            }
            SCOPED_TRACE(::testing::Message() << n << " points, kind " << kind);
            for (bool baseline : {false, true}) {
                VectorPath::ForceBaseline(baseline);
                // LinearSums is checked for t0 and t1 only; t2 is compared just for the quadratic
                // sums.
                const LineKernels::SRowSums linear = LineKernels::LinearSums(row.data(), n);
                const LineKernels::SRowSums quadratic = LineKernels::QuadraticSums(row.data(), n);
                EXPECT_EQ(linear.t0, t0);
                EXPECT_EQ(linear.t1, t1);
                EXPECT_EQ(quadratic.t0, t0);
                EXPECT_EQ(quadratic.t1, t1);
                EXPECT_EQ(quadratic.t2, t2);
            }
        }
    }
}

TEST_F(LineKernelsTest, ResidualsOfAnyCoefficientsMatchOnBothPaths)
{
    // Fits no row of samples gives as well: fitted values at and past ±254, beyond an int, just
    // below and above whole numbers, infinite and NaN. Coefficients c0 .. c4 of x^0 .. x^4; the
    // line takes c0 and c1, the parabola c0 .. c2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double fits[][5] = {
        {0.0, 0.0, 0.0, 0.0, 0.0},          {-3.5, 0.25, -1e-4, 0.0, 0.0},     {2.000001, -0.999999, 0.0, 1e-9, 0.0},
        {-1e-12, 1.0 / 3.0, 1.0 / 7e3, 0.0, -1e-13}, {-127.0, 3.9, -0.05, 1e-6, 0.0}, {254.0, 0.0, 0.0, 0.0, 0.0},
        {-254.99, 0.0, 0.0, 0.0, 0.0},      {255.0, 0.0, 0.0, 0.0, 0.0},       {300.0, -7.0, 0.01, 0.0, 0.0},
        {-5e9, 1e7, 3.0, -1e-3, 1e-6},      {1.0, -2e9, 0.0, 0.0, 0.0},        {-1e300, 1e300, 1e300, -1e300, 1e300},
        {inf, 0.0, 0.0, 0.0, 0.0},          {0.0, -inf, inf, 0.0, 0.0},        {1.0, nan, 0.0, 0.0, 0.0},
        {nan, 1.0, 1.0, 1.0, nan},          {126.97, 0.0625, -2e-5, 0.0, 0.0}, {-126.97, -0.0625, 2e-5, 0.0, 0.0},
        {-0.5, 2.5e-3, 0.0, 0.0, 1e-12},    {-0.0, 1e-300, -1e-300, 0.0, 0.0},
    };
    std::mt19937 random(17);
    for (int n : RowLengths({4096, 4096 + 45})) {
        // Rows of kind 1 mix saturated samples with fitted ones, so the pass-through and the
        // subtraction meet side by side.
        const Row row = RandomRow(random, n, 1);
        for (const auto& c : fits) {
            // These three lambdas repeat the evaluation forms of the reference fits above: nested
            // for the parabola, powers multiplied out for the fourth degree.
            const auto line = [&](double x) { return c[1] * x + c[0]; };
            const auto parabola = [&](double x) { return (c[2] * x + c[1]) * x + c[0]; };
            const auto quartic = [&](double x) {
                const double x2 = x * x;
                return c[0] + c[1] * x + c[2] * x2 + c[3] * x2 * x + c[4] * x2 * x2;
            };
            // The argument orders differ: RemoveLine takes the slope before the constant,
            // RemoveParabola starts with the constant, and RemoveQuartic takes all five as an
            // array.
            const auto remove = [&](int kind, signed char* out) {
                if (kind == 0)
                    LineKernels::RemoveLine(row.data(), out, n, c[1], c[0]);
                else if (kind == 1)
                    LineKernels::RemoveParabola(row.data(), out, n, c[0], c[1], c[2]);
                else
                    LineKernels::RemoveQuartic(row.data(), out, n, c);
            };
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(::testing::Message() << n << " points, fit " << kind << ": " << c[0] << ", " << c[1]
                                                  << ", " << c[2] << ", " << c[3] << ", " << c[4]);
                Row wide(row.size()), base(row.size());
                VectorPath::ForceBaseline(false);
                remove(kind, wide.data());
                VectorPath::ForceBaseline(true);
                remove(kind, base.data());
                // An ASSERT ends the test at the first mismatch, and the trace above names the
                // length, the fit and its coefficients.
                ASSERT_EQ(wide, base);
                // Comparing the paths alone would miss an error they share. TruncateToInt also
                // settles what infinite, NaN and out-of-range fitted values become, and the
                // kernels have to agree with it.
                const Row reference = Residuals(row, [&](int x) {
                    return TruncateToInt(kind == 0 ? line(x) : kind == 1 ? parabola(x) : quartic(x));
                });
                ASSERT_EQ(wide, reference);
            }
        }
    }
}
} // namespace
