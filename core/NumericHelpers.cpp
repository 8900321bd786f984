/*
 * Converts, clamps and compares numbers with a defined result at the edges of each range. Doubles
 * become integers through TruncateToInt64, and its 64-bit result is then saturated to 32 bits or,
 * for rotated points, wrapped to 16. The clamps change their argument in place.
 */
#include "core/NumericHelpers.h"

#include "core/Vector3.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdint>

namespace
{
// Truncation toward zero that is defined for every double: NaN gives 0, the ends saturate.
int64_t TruncateToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // The bound is 2^63, since INT64_MAX itself has no exact double; a cast from 2^63 upwards
    // would be undefined.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

LONG SaturateToLong(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<LONG>(v);
}

LONG WrapToInt16(int64_t v)
{
    // Keeps the low 16 bits and reads them as signed: 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}
} // namespace

int RoundToInt(double v)
{
    // 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3. NaN fails the comparison, stays
    // NaN through the subtraction and ends as 0.
    return SaturateToLong(TruncateToInt64(v >= 0 ? v + 0.5 : v - 0.5));
}

int TruncateToInt(double v)
{
    return SaturateToLong(TruncateToInt64(v));
}

BOOL IsNearlyEqual(double value, double reference)
{
    // Against 100, the value 100.005 is off by 0.00005 and passes, while 100.02 is off by 0.0002
    // and fails.
    if (reference != 0.0)
        return std::fabs((value - reference) / reference) < 1e-4 ? TRUE : FALSE;
    return value == 0.0 ? TRUE : FALSE;
}

void ClampInt16(int& v)
{
    ClampInt(v, -32768, 32767);
}

void ClampUInt16(int& v)
{
    ClampInt(v, 0, 65535);
}

void ClampInt24(int& v)
{
    ClampInt(v, -8388608, 8388607);
}

BOOL ClampInt(int& v, const int& lo, const int& hi)
{
    const int before = v;
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return v == before ? TRUE : FALSE;
}

BOOL ClampDouble(double& v, const double& lo, const double& hi)
{
    const double before = v;
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return v == before ? TRUE : FALSE;
}

BOOL ClampVector(CVector3& v, const CVector3& lo, const CVector3& hi)
{
    const CVector3 before = v;
    ClampDouble(v.x, lo.x, hi.x);
    ClampDouble(v.y, lo.y, hi.y);
    ClampDouble(v.z, lo.z, hi.z);
    return v == before;
}

CPoint RotatePoint(const CPoint& p, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // A quarter turn takes (10, 0) to (0, -10).
    const double x = p.x * c + p.y * s;
    const double y = p.y * c - p.x * s;
    return CPoint(WrapToInt16(TruncateToInt64(x)), WrapToInt16(TruncateToInt64(y)));
}

CPoint DividePoint(const CPoint& p, int n)
{
    if (n == 0)
        return p;
    // In 64 bits: the one overflowing quotient, -2147483648 / -1, saturates.
    return CPoint(SaturateToLong(int64_t{p.x} / n), SaturateToLong(int64_t{p.y} / n));
}

double TextToDouble(const char* text)
{
    const double value = ParseDoubleC(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}
