// CVector3: three doubles with vector arithmetic, comparison within a relative 1e-4 and the
// rotations and skewed axes of the scan geometry.
#pragma once

#include "platform/Types.h"

class CVector3
{
public:
    // Integer components convert through this constructor as well.
    CVector3() = default;
    CVector3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    CVector3(const CVector3&) = default;
    CVector3& operator=(const CVector3&) = default;
    virtual ~CVector3() = default;

    CVector3& operator+=(const CVector3& v);
    CVector3& operator*=(double s);

    // Component 0 x, 1 y, 2 z; an index of 3 or more gives x.
    double GetAt(WORD i) const;
    // An index of 3 or more refers to a spare double that belongs to no vector.
    double& operator[](WORD i);

    // Every component within 1e-4 relative to the other vector's component (IsNearlyEqual),
    // so the comparison is not symmetric.
    BOOL operator==(const CVector3& other) const;
    BOOL operator!=(const CVector3& other) const;

    CVector3 Abs() const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

CVector3 operator+(const CVector3& a, const CVector3& b);
CVector3 operator-(const CVector3& a, const CVector3& b);
CVector3 operator*(double s, const CVector3& v);
CVector3 operator*(const CVector3& v, double s);
CVector3 operator/(const CVector3& v, double s);
double Dot(const CVector3& a, const CVector3& b);
CVector3 Cross(const CVector3& a, const CVector3& b);
double Length(const CVector3& v);

// Rotation by angles.x, angles.y and angles.z (radians) about the three axes.
CVector3 Rotate(const CVector3& v, const CVector3& angles);
// Coordinates of (v.x, v.y) along an axis at angleX and one at angleY plus a quarter turn;
// (0, 0, 0) when the two axes coincide. FromSkewAxes is the inverse.
CVector3 ToSkewAxes(const CVector3& v, double angleX, double angleY);
CVector3 FromSkewAxes(const CVector3& v, double angleX, double angleY);
