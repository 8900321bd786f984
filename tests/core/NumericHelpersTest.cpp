/*
 * Pins down the edge rules of the numeric helpers and the vector type: which way values round,
 * where they saturate, and what NaN, infinity, zero divisors and unreadable text turn into. The
 * helper tests walk local tables of inputs and expected results and name the row in a failure, so
 * a new edge case is usually one more row. The text table has a function of its own because it
 * runs twice, once under a German locale.
 */
#include "core/NumericHelpers.h"
#include "core/Vector3.h"
#include "tests/support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kQuarterTurn = 1.5707963267948966;

// Compares by component, so a failure names the axis. A tolerance of 0 demands equal values but
// still takes -0.0 for 0.0.
void ExpectNear(const CVector3& actual, const CVector3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(NumericHelpersTest, RoundToInt)
{
    // Halves go away from zero, and values beyond the int range stop at its ends. 2147483646.6
    // still rounds to a value that fits, while -2147483648.4 is already below INT32_MIN and has to
    // come back to it.
    const struct
    {
        double v;
        int result;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {-0.4, 0},
        {0.4, 0},
        {1.5, 2},
        {2147483646.6, 2147483647},
        {-2147483648.4, INT32_MIN},
        {1e10, INT32_MAX},
        {-1e10, INT32_MIN},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.v), c.result) << c.v;
}

TEST(NumericHelpersTest, TruncateToIntSaturates)
{
    // The fraction is dropped toward zero, so -2.9 gives -2 where rounding would give -3.
    const struct
    {
        double v;
        int result;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.7, 0},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt(c.v), c.result) << c.v;
}

TEST(NumericHelpersTest, IsNearlyEqual)
{
    // The tolerance is a fraction of the reference, about one ten-thousandth: 1.00009 passes
    // against 1.0 and 1.0002 does not. It shrinks to nothing at a reference of 0, which only an
    // exact 0 matches.
    const struct
    {
        double value, reference;
        BOOL result;
    } cases[] = {
        {1.00009, 1.0, TRUE}, {1.0002, 1.0, FALSE}, {0.0, 0.0, TRUE},     {1e-12, 0.0, FALSE},
        {-0.99995, -1.0, TRUE}, {0.0, 1e-12, FALSE}, {kNaN, 1.0, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNearlyEqual(c.value, c.reference), c.result) << c.value << " against " << c.reference;
}

TEST(NumericHelpersTest, Clamps)
{
    // TRUE means the value was already in range and was left alone. With crossed bounds the lower
    // one wins: 5 with lo 10 and hi 0 becomes 10.
    const struct
    {
        const char* name;
        int v, lo, hi;
        int result;
        BOOL unchanged;
    } cases[] = {
        {"inside", 5, 0, 10, 5, TRUE},
        {"above", 11, 0, 10, 10, FALSE},
        {"below", -1, 0, 10, 0, FALSE},
        {"lo above hi yields lo", 5, 10, 0, 10, FALSE},
    };
    for (const auto& c : cases) {
        int v = c.v;
        EXPECT_EQ(ClampInt(v, c.lo, c.hi), c.unchanged) << c.name;
        EXPECT_EQ(v, c.result) << c.name;
        double d = c.v;
        EXPECT_EQ(ClampDouble(d, c.lo, c.hi), c.unchanged) << c.name;
        EXPECT_EQ(d, c.result) << c.name;
    }

    const struct
    {
        void (*clamp)(int&);
        int v, result;
    } fixed[] = {
        {ClampInt24, 9000000, 8388607}, {ClampInt24, -9000000, -8388608}, {ClampInt16, 40000, 32767},
        {ClampInt16, -40000, -32768},   {ClampUInt16, -1, 0},             {ClampUInt16, 70000, 65535},
        {ClampUInt16, 65535, 65535},
    };
    for (const auto& c : fixed) {
        int v = c.v;
        c.clamp(v);
        EXPECT_EQ(v, c.result) << c.v;
    }

    // The first call changes x and y and so returns FALSE; the second finds the clamped vector in
    // range.
    CVector3 v(5.0, -5.0, 0.5);
    EXPECT_FALSE(ClampVector(v, CVector3(0, 0, 0), CVector3(1, 1, 1)));
    ExpectNear(v, CVector3(1, 0, 0.5), 0);
    EXPECT_TRUE(ClampVector(v, CVector3(0, 0, 0), CVector3(1, 1, 1)));
}

TEST(NumericHelpersTest, RotateAndDividePoints)
{
    // The expected points follow x cos + y sin and y cos - x sin, truncated and then cut to a
    // signed 16-bit value: 40000 becomes 40000 - 65536 = -25536. In the large case 2501713391 -
    // 38173 * 65536 leaves 7663.
    const struct
    {
        CPoint p;
        double angle;
        CPoint result;
    } rotations[] = {
        {CPoint(100, 0), kQuarterTurn, CPoint(0, -100)},
        {CPoint(0, 100), kQuarterTurn, CPoint(100, 0)},
        {CPoint(40000, 0), 0.0, CPoint(-25536, 0)},
        {CPoint(-7, 9), 0.0, CPoint(-7, 9)},
        {CPoint(10, 10), std::atan(1.0), CPoint(14, 0)},  // 14.14.. and 0 truncated
        // Beyond the 32-bit range before the 16-bit wrap: 2501713391 and 1319632564.
        {CPoint(2000000000, 2000000000), 0.3, CPoint(7663, -332)},
        {CPoint(5, 5), kNaN, CPoint(0, 0)},
    };
    for (const auto& c : rotations) {
        EXPECT_EQ(RotatePoint(c.p, c.angle), c.result) << c.p.x << "," << c.p.y << " by " << c.angle;
    }

    // Quotients truncate toward zero, and a divisor of 0 leaves the point as it is. INT32_MIN / -1
    // does not fit an int, so it saturates.
    const struct
    {
        CPoint p;
        int n;
        CPoint result;
    } divisions[] = {
        {CPoint(7, -7), 2, CPoint(3, -3)},
        {CPoint(7, -7), -2, CPoint(-3, 3)},
        {CPoint(7, -7), 0, CPoint(7, -7)},
        {CPoint(INT32_MIN, 5), -1, CPoint(INT32_MAX, -5)},
    };
    for (const auto& c : divisions)
        EXPECT_EQ(DividePoint(c.p, c.n), c.result) << c.p.x << "," << c.p.y << " / " << c.n;
}

TEST(Vector3Test, ComponentsAndArithmetic)
{
    // Reading at an index out of range gives x, but writing there must not reach x.
    CVector3 v(1, 2, 3);
    EXPECT_EQ(v.GetAt(0), 1.0);
    EXPECT_EQ(v.GetAt(2), 3.0);
    EXPECT_EQ(v.GetAt(5), 1.0);
    v[1] = 7.0;
    v[5] = 99.0;  // the spare: no component changes
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 7.0);
    EXPECT_EQ(v.z, 3.0);

    // These values and their results are exact in binary, so a tolerance of 0 is fair.
    const CVector3 a(1, 2, 3), b(-4, 5, 0.5);
    ExpectNear(a + b, CVector3(-3, 7, 3.5), 0);
    ExpectNear(a - b, CVector3(5, -3, 2.5), 0);
    ExpectNear(2.0 * a, CVector3(2, 4, 6), 0);
    ExpectNear(a * -1.0, CVector3(-1, -2, -3), 0);
    ExpectNear(a / 4.0, CVector3(0.25, 0.5, 0.75), 0);
    ExpectNear(Cross(a, b), CVector3(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4), 0);
    EXPECT_EQ(Dot(a, b), -4 + 10 + 1.5);
    EXPECT_EQ(Length(CVector3(2, 3, 6)), 7.0);
    ExpectNear(b.Abs(), CVector3(4, 5, 0.5), 0);

    CVector3 c = a;
    c += b;
    c *= 2.0;
    ExpectNear(c, CVector3(-6, 14, 7), 0);
}

TEST(Vector3Test, ComparisonIsRelativeToTheOtherVector)
{
    // The right-hand vector sets the tolerance, so == is not symmetric. The difference is
    // 0.00010001; a ten-thousandth of 1.00010001 is just above that, a ten-thousandth of 1.0 just
    // below.
    const CVector3 one(1.0, 0, 0), slightlyMore(1.00010001, 0, 0);
    EXPECT_TRUE(one == slightlyMore);
    EXPECT_FALSE(one != slightlyMore);
    EXPECT_FALSE(slightlyMore == one);
    EXPECT_TRUE(slightlyMore != one);
    EXPECT_FALSE(CVector3(0, 0, 1e-12) == CVector3(0, 0, 0));
}

TEST(Vector3Test, RotationAndSkewAxes)
{
    const CVector3 v(3.0, -4.0, 12.0);
    ExpectNear(Rotate(v, CVector3(0, 0, 0)), v, 0);
    EXPECT_EQ(Length(Rotate(v, CVector3(0, 0, 0))), Length(v));
    // About z alone, a quarter turn takes x onto -y.
    ExpectNear(Rotate(CVector3(1, 0, 0), CVector3(0, 0, kQuarterTurn)), CVector3(0, -1, 0), 1e-15);

    // Steps of 0.25 are exact, so both ends are reached. ax - ay is a multiple of 0.25 and stays
    // about 0.07 clear of a quarter turn, where the skew axes coincide and the round trip could
    // not work.
    for (double ax = -1.5; ax <= 1.5; ax += 0.25) {
        for (double ay = -1.5; ay <= 1.5; ay += 0.25) {
            SCOPED_TRACE(std::to_string(ax) + ", " + std::to_string(ay));
            EXPECT_NEAR(Length(Rotate(v, CVector3(ax, ay, ax - ay))), Length(v), 1e-12);
            ExpectNear(FromSkewAxes(ToSkewAxes(v, ax, ay), ax, ay), v, 1e-9);
        }
    }
    ExpectNear(ToSkewAxes(v, 0, 0), CVector3(3, -4, 12), 1e-8);
    ExpectNear(FromSkewAxes(v, 0, 0), CVector3(3, -4, 12), 1e-8);

    // Coinciding axes.
    ExpectNear(ToSkewAxes(v, 0.2 + 1.570796325, 0.2), CVector3(0, 0, 0), 0);
}

// Switches the whole process to a German locale (decimal comma) for one test.
void ExpectTextToDouble()
{
    // Reading stops at the first character that does not fit, so "0,5" gives 0 even where the
    // comma is the decimal sign. Overflow gives 0, not infinity.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"0.5", 0.5},     {"1e-07", 1e-7},        {"  -2.5E3 V", -2500.0}, {".25", 0.25},
        {"12abc", 12.0},  {"0,5", 0.0},           {"nan", 0.0},            {"inf", 0.0},
        {"-infinity", 0.0}, {"0x10", 0.0},        {"1e999", 0.0},          {"-1e999", 0.0},
        {"", 0.0},        {"abc", 0.0},           {nullptr, 0.0},
    };
    // A null pointer must not be streamed as text, hence the substitute.
    for (const auto& c : cases)
        EXPECT_EQ(TextToDouble(c.text), c.value) << '"' << (c.text ? c.text : "(null)") << '"';
}

TEST(NumericHelpersTest, TextToDouble)
{
    ExpectTextToDouble();
}

TEST(NumericHelpersTest, TextToDoubleIgnoresTheUserLocale)
{
    // The locale has to be in force before the table runs. Were it missing, the rows would pass
    // without testing anything new, so the test stops instead.
    GermanLocale german;
    ASSERT_TRUE(german.IsActive()) << "locale de_DE.UTF-8 is not installed (scripts/install-deps installs it)";
    ExpectTextToDouble();
}
} // namespace
