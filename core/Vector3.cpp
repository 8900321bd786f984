/*
 * Does component-wise arithmetic, tolerant comparison, products and rotation on three doubles, and
 * converts x and y to and from two axes that need not be perpendicular. The free operators build
 * new vectors, while += and *= change their left side. The two skew conversions undo each other
 * only when given the same angles, as both add the same quarter-turn constant.
 */
#include "core/Vector3.h"

#include "core/NumericHelpers.h"

#include <cmath>

namespace
{
// The second skew axis stands this far from angleY: not exactly a half pi, but what stored scan
// geometries were computed with.
constexpr double kQuarterTurn = 1.570796325;
} // namespace

CVector3& CVector3::operator+=(const CVector3& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

CVector3& CVector3::operator*=(double s)
{
    // s is a copy, so v *= v.x scales all three components by the old x.
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

double CVector3::GetAt(WORD i) const
{
    switch (i) {
    case 1: return y;
    case 2: return z;
    default: return x;
    }
}

double& CVector3::operator[](WORD i)
{
    // Gives a bad index something valid to refer to; one per thread, so threads do not share it.
    thread_local double spare = 0.0;
    switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: return spare;
    }
}

BOOL CVector3::operator==(const CVector3& other) const
{
    return IsNearlyEqual(x, other.x) && IsNearlyEqual(y, other.y) && IsNearlyEqual(z, other.z) ? TRUE : FALSE;
}

BOOL CVector3::operator!=(const CVector3& other) const
{
    return *this == other ? FALSE : TRUE;
}

CVector3 CVector3::Abs() const
{
    return CVector3(std::fabs(x), std::fabs(y), std::fabs(z));
}

CVector3 operator+(const CVector3& a, const CVector3& b)
{
    return CVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CVector3 operator-(const CVector3& a, const CVector3& b)
{
    return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CVector3 operator*(double s, const CVector3& v)
{
    return CVector3(s * v.x, s * v.y, s * v.z);
}

CVector3 operator*(const CVector3& v, double s)
{
    return CVector3(v.x * s, v.y * s, v.z * s);
}

CVector3 operator/(const CVector3& v, double s)
{
    return CVector3(v.x / s, v.y / s, v.z / s);
}

double Dot(const CVector3& a, const CVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Order matters: x cross y gives +z, y cross x gives -z.
CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double Length(const CVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Turns about z first, then y, then x. With only angles.z a quarter turn, (1, 0, 0) becomes about
// (0, -1, 0).
CVector3 Rotate(const CVector3& v, const CVector3& angles)
{
    const double sa = std::sin(angles.x), ca = std::cos(angles.x);
    const double sb = std::sin(angles.y), cb = std::cos(angles.y);
    const double sc = std::sin(angles.z), cc = std::cos(angles.z);
    return CVector3(cb * cc * v.x + cb * sc * v.y - sb * v.z,
                    (sa * sb * cc - ca * sc) * v.x + (sa * sb * sc + ca * cc) * v.y + sa * cb * v.z,
                    (ca * sb * cc + sa * sc) * v.x + (ca * sb * sc - sa * cc) * v.y + ca * cb * v.z);
}

CVector3 ToSkewAxes(const CVector3& v, double angleX, double angleY)
{
    const double t = angleY + kQuarterTurn;
    const double d = angleX - t;
    // Equal angles would make the divisor sin(0).
    if (d == 0.0)
        return CVector3(0.0, 0.0, 0.0);
    const double sd = std::sin(d);
    // Solves v = a * (cos angleX, sin angleX) + b * (cos t, sin t) for a and b by Cramer's rule.
    // With both angles 0, sd is about -1 and x and y come back nearly unchanged.
    return CVector3((v.y * std::cos(t) - v.x * std::sin(t)) / sd,
                    (v.x * std::sin(angleX) - v.y * std::cos(angleX)) / sd, v.z);
}

CVector3 FromSkewAxes(const CVector3& v, double angleX, double angleY)
{
    const double t = angleY + kQuarterTurn;
    return CVector3(v.x * std::cos(angleX) + v.y * std::cos(t), v.x * std::sin(angleX) + v.y * std::sin(t), v.z);
}
