// Rounding, clamping and comparing numbers, point arithmetic and the text-to-double conversion
// used wherever physical values become device units.
#pragma once

#include "platform/Types.h"

class CVector3;

// The degree factor: degrees times kRadiansPerDegree are radians and radians times
// kDegreesPerRadian are degrees, pi taken as 3.14159265 (3.14159265 / 180 and 180 / 3.14159265).
// Rotations and calibrations in files were made with these very numbers, so neither is worked
// out from the other or from a truer pi.
constexpr double kRadiansPerDegree = 0.0174532925;
constexpr double kDegreesPerRadian = 57.29577957855229;

// Half away from zero; NaN gives 0 and results beyond the int range saturate.
int RoundToInt(double v);
// Truncation toward zero; NaN gives 0 and results beyond the int range saturate.
int TruncateToInt(double v);
// Within 1e-4 relative to reference; against a reference of 0 only 0 itself.
BOOL IsNearlyEqual(double value, double reference);

void ClampInt16(int& v);   // -32768 .. 32767
void ClampUInt16(int& v);  // 0 .. 65535
void ClampInt24(int& v);   // -8388608 .. 8388607
// The upper bound first, then the lower one (so lo > hi yields lo); TRUE when v was not changed.
BOOL ClampInt(int& v, const int& lo, const int& hi);
BOOL ClampDouble(double& v, const double& lo, const double& hi);
// Each component as by ClampDouble; TRUE when the result equals the input by CVector3::operator==.
BOOL ClampVector(CVector3& v, const CVector3& lo, const CVector3& hi);

// (x cos a + y sin a, y cos a - x sin a), a in radians; each coordinate truncated toward zero
// and then wrapped to a signed 16-bit number.
CPoint RotatePoint(const CPoint& p, double angle);
// (x / n, y / n) truncating toward zero; n = 0 returns p unchanged; a quotient beyond the
// LONG range saturates.
CPoint DividePoint(const CPoint& p, int n);

// The system's reading of a number from text (as atof, in the "C" locale whatever the user's
// locale): blanks, sign, decimal digits, point and exponent, trailing text ignored. Hexadecimal,
// "nan", "inf", non-numbers and results beyond the double range give 0.0. NULL gives 0.0.
double TextToDouble(const char* text);
