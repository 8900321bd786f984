#include "views/LineKernels.h"

#include "views/VectorPath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Rows are summed in blocks of 256 points, whose index i and product i·y fit 16 bits
// (255 · 128 < 2^15) and whose sums fit 32: |sum of i²·y| <= 128 · 255 · 256 · 511 / 6 < 2^31.
constexpr int kBlock = 256;

// 0 .. kBlock - 1 as 16-bit numbers, which the vectoriser multiplies with the samples in pairs.
constexpr std::array<int16_t, kBlock> kIndexes = [] {
    std::array<int16_t, kBlock> indexes{};
    for (int i = 0; i < kBlock; ++i)
        indexes[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    return indexes;
}();

template <bool kQuadratic>
TESSARO_INLINE_LOOP LineKernels::SRowSums SumsBody(const signed char* row, int n)
{
    LineKernels::SRowSums sums;
    for (int start = 0; start < n; start += kBlock) {
        const signed char* part = row + start;
        const int length = std::min(kBlock, n - start);
        int32_t b0 = 0;
        int32_t b1 = 0;
        int32_t b2 = 0;
        for (int i = 0; i < length; ++i) {
            const int16_t y = part[i];
            const int16_t index = kIndexes[static_cast<size_t>(i)];
            b0 += y;
            b1 += index * y;
            if constexpr (kQuadratic)
                b2 += static_cast<int16_t>(index * y) * index;
        }
        // x = start + i: x·y = start·y + i·y and x²·y = start²·y + 2·start·i·y + i²·y.
        const int64_t x0 = start;
        sums.t0 += b0;
        sums.t1 += x0 * b0 + b1;
        if constexpr (kQuadratic)
            sums.t2 += x0 * x0 * b0 + 2 * x0 * b1 + b2;
    }
    return sums;
}

TESSARO_INLINE_LOOP LineKernels::SRowSums LinearBody(const signed char* row, int n)
{
    return SumsBody<false>(row, n);
}

TESSARO_INLINE_LOOP LineKernels::SRowSums QuadraticBody(const signed char* row, int n)
{
    return SumsBody<true>(row, n);
}

// How far the fitted values of a line can reach: within ±254, where they are truncated as they
// are; within ±1e9, where they are truncated straight to an int and clamped there; or anywhere,
// NaN included.
enum class ERange
{
    kSample,
    kInt,
    kAny,
};

// The fitted value as the residual takes it: truncated toward zero, NaN as 0. A value beyond
// ±254 clamps the residual as a wider one would (every corrected sample lies within -126 .. 126),
// so the truncation needs no saturation of its own.
template <ERange kRange>
TESSARO_INLINE_LOOP int16_t Fitted(double fitted)
{
    if constexpr (kRange == ERange::kSample) {
        return static_cast<int16_t>(static_cast<int>(fitted));
    } else if constexpr (kRange == ERange::kInt) {
        int v = static_cast<int>(fitted);
        v = v < -254 ? -254 : v;
        v = v > 254 ? 254 : v;
        return static_cast<int16_t>(v);
    } else {
        double f = fitted == fitted ? fitted : 0.0;
        f = f < -254.0 ? -254.0 : f;
        f = f > 254.0 ? 254.0 : f;
        return static_cast<int16_t>(f);
    }
}

// The residual of sample s: s - fitted clamped to the sample range; the saturated samples -128,
// -127 and 127 as they are. In 16 bits: |fitted| <= 254.
TESSARO_INLINE_LOOP signed char Residual(signed char s, int16_t fitted)
{
    int16_t r = static_cast<int16_t>(s - fitted);
    r = r < -128 ? static_cast<int16_t>(-128) : r;
    r = r > 127 ? static_cast<int16_t>(127) : r;
    // (s + 129) mod 256 is 1, 2 and 0 for -128, -127 and 127, and above 2 for every other sample.
    const bool saturated = static_cast<uint8_t>(static_cast<uint8_t>(s) + 129u) <= 2;
    return saturated ? s : static_cast<signed char>(r);
}

// The row in pieces: the fitted values of a piece in doubles, then its residuals in integers,
// each loop of one width, which the vectoriser keeps in registers.
constexpr int kPiece = 256;

// 0 .. kPiece - 1 as doubles: a piece's x are its start plus these, exactly, without a
// conversion per sample.
constexpr std::array<double, kPiece> kOffsets = [] {
    std::array<double, kPiece> offsets{};
    for (int i = 0; i < kPiece; ++i)
        offsets[static_cast<size_t>(i)] = i;
    return offsets;
}();

template <ERange kRange, class Fit>
TESSARO_INLINE_LOOP void RemoveFitOf(const signed char* __restrict in, signed char* __restrict out, int n, Fit fit)
{
    int16_t fitted[kPiece];
    for (int start = 0; start < n; start += kPiece) {
        const int length = std::min(kPiece, n - start);
        const double first = start;
        for (int i = 0; i < length; ++i)
            fitted[i] = Fitted<kRange>(fit(first + kOffsets[static_cast<size_t>(i)]));
        for (int i = 0; i < length; ++i)
            out[start + i] = Residual(in[start + i], fitted[i]);
    }
}

// bound: the sum of the terms' magnitudes at the line's end, which no fitted value of the line
// exceeds (NaN when a coefficient is).
template <class Fit>
TESSARO_INLINE_LOOP void RemoveFit(const signed char* in, signed char* out, int n, Fit fit, double bound)
{
    if (bound <= 254.0)
        RemoveFitOf<ERange::kSample>(in, out, n, fit);
    else if (bound < 1e9)
        RemoveFitOf<ERange::kInt>(in, out, n, fit);
    else
        RemoveFitOf<ERange::kAny>(in, out, n, fit);
}

TESSARO_INLINE_LOOP void MeanBody(const signed char* __restrict in, signed char* __restrict out, int n, int mean)
{
    // The mean of a row lies within -128 .. 127: the residual needs no truncation.
    for (int x = 0; x < n; ++x)
        out[x] = Residual(in[x], static_cast<int16_t>(mean));
}

struct SLine
{
    double slope, intercept;
    TESSARO_INLINE_LOOP double operator()(double x) const { return slope * x + intercept; }
};

struct SParabola
{
    double a, b, c;
    TESSARO_INLINE_LOOP double operator()(double x) const { return (c * x + b) * x + a; }
};

struct SQuartic
{
    double c0, c1, c2, c3, c4;
    TESSARO_INLINE_LOOP double operator()(double xd) const
    {
        const double x2 = xd * xd;
        return c0 + c1 * xd + c2 * x2 + c3 * x2 * xd + c4 * x2 * x2;
    }
};

TESSARO_INLINE_LOOP void LineBody(const signed char* in, signed char* out, int n, double slope, double intercept)
{
    const double end = n;
    RemoveFit(in, out, n, SLine{slope, intercept}, std::fabs(slope) * end + std::fabs(intercept));
}

TESSARO_INLINE_LOOP void ParabolaBody(const signed char* in, signed char* out, int n, double a, double b, double c)
{
    const double end = n;
    RemoveFit(in, out, n, SParabola{a, b, c}, (std::fabs(c) * end + std::fabs(b)) * end + std::fabs(a));
}

TESSARO_INLINE_LOOP void QuarticBody(const signed char* in, signed char* out, int n, double c0, double c1, double c2,
                                     double c3, double c4)
{
    const double end = n;
    const double end2 = end * end;
    RemoveFit(in, out, n, SQuartic{c0, c1, c2, c3, c4},
              std::fabs(c0) + std::fabs(c1) * end + std::fabs(c2) * end2 + std::fabs(c3) * end2 * end +
                  std::fabs(c4) * end2 * end2);
}

TESSARO_VECTOR_DISPATCH(LineKernels::SRowSums, Linear, LinearBody, (const signed char* row, int n), (row, n))
TESSARO_VECTOR_DISPATCH(LineKernels::SRowSums, Quadratic, QuadraticBody, (const signed char* row, int n), (row, n))
TESSARO_VECTOR_DISPATCH(void, Mean, MeanBody, (const signed char* in, signed char* out, int n, int mean),
                        (in, out, n, mean))
TESSARO_VECTOR_DISPATCH(void, Line, LineBody,
                        (const signed char* in, signed char* out, int n, double slope, double intercept),
                        (in, out, n, slope, intercept))
TESSARO_VECTOR_DISPATCH(void, Parabola, ParabolaBody,
                        (const signed char* in, signed char* out, int n, double a, double b, double c),
                        (in, out, n, a, b, c))
TESSARO_VECTOR_DISPATCH(void, Quartic, QuarticBody,
                        (const signed char* in, signed char* out, int n, double c0, double c1, double c2, double c3,
                         double c4),
                        (in, out, n, c0, c1, c2, c3, c4))
} // namespace

LineKernels::SRowSums LineKernels::LinearSums(const signed char* row, int n)
{
    return Linear(row, n);
}

LineKernels::SRowSums LineKernels::QuadraticSums(const signed char* row, int n)
{
    return Quadratic(row, n);
}

void LineKernels::RemoveMean(const signed char* in, signed char* out, int n, int mean)
{
    Mean(in, out, n, mean);
}

void LineKernels::RemoveLine(const signed char* in, signed char* out, int n, double slope, double intercept)
{
    Line(in, out, n, slope, intercept);
}

void LineKernels::RemoveParabola(const signed char* in, signed char* out, int n, double a, double b, double c)
{
    Parabola(in, out, n, a, b, c);
}

void LineKernels::RemoveQuartic(const signed char* in, signed char* out, int n, const double (&c)[5])
{
    Quartic(in, out, n, c[0], c[1], c[2], c[3], c[4]);
}
