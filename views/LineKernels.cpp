#include "views/LineKernels.h"

#include "platform/VectorPath.h"

#include <algorithm>
#include <array>
#include <cmath>

#if TESSARO_WIDE_PATH
#include <immintrin.h>
#endif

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
TESSARO_INLINE_LOOP ERange RangeOf(double bound)
{
    return bound <= 254.0 ? ERange::kSample : bound < 1e9 ? ERange::kInt : ERange::kAny;
}

template <class Fit>
TESSARO_INLINE_LOOP void RemoveFit(const signed char* in, signed char* out, int n, Fit fit, double bound)
{
    switch (RangeOf(bound)) {
    case ERange::kSample:
        return RemoveFitOf<ERange::kSample>(in, out, n, fit);
    case ERange::kInt:
        return RemoveFitOf<ERange::kInt>(in, out, n, fit);
    case ERange::kAny:
        return RemoveFitOf<ERange::kAny>(in, out, n, fit);
    }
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

TESSARO_INLINE_LOOP double LineBound(int n, double slope, double intercept)
{
    const double end = n;
    return std::fabs(slope) * end + std::fabs(intercept);
}

TESSARO_INLINE_LOOP void LineBody(const signed char* in, signed char* out, int n, double slope, double intercept)
{
    RemoveFit(in, out, n, SLine{slope, intercept}, LineBound(n, slope, intercept));
}

TESSARO_INLINE_LOOP double ParabolaBound(int n, double a, double b, double c)
{
    const double end = n;
    return (std::fabs(c) * end + std::fabs(b)) * end + std::fabs(a);
}

TESSARO_INLINE_LOOP void ParabolaBody(const signed char* in, signed char* out, int n, double a, double b, double c)
{
    RemoveFit(in, out, n, SParabola{a, b, c}, ParabolaBound(n, a, b, c));
}

TESSARO_INLINE_LOOP double QuarticBound(int n, double c0, double c1, double c2, double c3, double c4)
{
    const double end = n;
    const double end2 = end * end;
    return std::fabs(c0) + std::fabs(c1) * end + std::fabs(c2) * end2 + std::fabs(c3) * end2 * end +
           std::fabs(c4) * end2 * end2;
}

TESSARO_INLINE_LOOP void QuarticBody(const signed char* in, signed char* out, int n, double c0, double c1, double c2,
                                     double c3, double c4)
{
    RemoveFit(in, out, n, SQuartic{c0, c1, c2, c3, c4}, QuarticBound(n, c0, c1, c2, c3, c4));
}

#if TESSARO_WIDE_PATH
// The hottest loops, "Plane" above all, written out for AVX2: what the vectoriser makes of the
// plain bodies spends most of its time widening and narrowing. Same arithmetic, same results:
// the fitted values term by term as the plain fits compute them, never fused.

// Adds the four 64-bit lanes.
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline int64_t SumOfLanes(__m256i v)
{
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
}

// Adds the eight 32-bit lanes.
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline int64_t SumOf32BitLanes(__m256i v)
{
    const __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v));
    const __m256i high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1));
    return SumOfLanes(_mm256_add_epi64(low, high));
}

// The row in chunks k of 32 samples, x = 32·k + j: x·y = 32·k·y + j·y. A chunk's sum of y
// comes from vpsadbw over y + 128 (four lanes of eight samples); j·y from vpmaddubsw of j
// (0 .. 31) with y, whose pairs stay within 16 bits (31 · 128 + 30 · 128 < 2^15), then vpmaddwd
// into 32 bits: a lane takes at most 4 · 31 · 128 a chunk, 2048 chunks within 2^31. The sum of
// k·U over the chunks' sums U follows from running sums without a multiplication:
// sum(k·U) = K·sum(U) - sum over the chunks of the running sum up to and including each.
[[TESSARO_WIDE_TARGET]] static LineKernels::SRowSums LinearWide(const signed char* row, int n)
{
    const __m256i indexes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i biased = zero;    // the sum of y + 128: the running sum
    __m256i running = zero;   // the sum of the running sums
    __m256i within = zero;    // the sum of j·y
    int c = 0;
    for (; c + 32 <= n; c += 32) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c));
        biased = _mm256_add_epi64(biased, _mm256_sad_epu8(_mm256_xor_si256(y, bias), zero));
        running = _mm256_add_epi64(running, biased);
        within = _mm256_add_epi32(within, _mm256_madd_epi16(_mm256_maddubs_epi16(indexes, y), ones));
    }
    const int64_t chunks = c / 32;
    const int64_t sumOfU = SumOfLanes(biased);
    const int64_t sumOfKU = chunks * sumOfU - SumOfLanes(running);
    // Without the bias: each chunk's samples sum 32 · 128 less, and sum(k) = K·(K - 1) / 2.
    LineKernels::SRowSums sums;
    sums.t0 = sumOfU - 128 * 32 * chunks;
    sums.t1 = 32 * (sumOfKU - 128 * 32 * (chunks * (chunks - 1) / 2)) + SumOf32BitLanes(within);
    for (; c < n; ++c) {
        sums.t0 += row[c];
        sums.t1 += int64_t{c} * row[c];
    }
    return sums;
}

// Four fitted values of a line at x.
struct SLineWide
{
    __m256d slope, intercept;
    [[gnu::always_inline, TESSARO_WIDE_TARGET]] __m256d operator()(__m256d x) const
    {
        return _mm256_add_pd(_mm256_mul_pd(slope, x), intercept);
    }
};

// Four fitted values as the residual takes them (Fitted above), as 32-bit integers.
template <ERange kRange>
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline __m128i FittedWide(__m256d fitted)
{
    if constexpr (kRange == ERange::kSample) {
        return _mm256_cvttpd_epi32(fitted);
    } else if constexpr (kRange == ERange::kInt) {
        const __m128i v = _mm256_cvttpd_epi32(fitted);
        return _mm_min_epi32(_mm_max_epi32(v, _mm_set1_epi32(-254)), _mm_set1_epi32(254));
    } else {
        // NaN as 0 (all bits clear), then clamped, so that the conversion stays in range.
        const __m256d f = _mm256_and_pd(fitted, _mm256_cmp_pd(fitted, fitted, _CMP_ORD_Q));
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(f, _mm256_set1_pd(-254.0)), _mm256_set1_pd(254.0)));
    }
}

// x = 0 .. kTabled - 1 as doubles, which the wide loops load rather than make: the additions
// that make them compete with the fit's for the same units.
constexpr int kTabled = 4096;
alignas(32) constexpr std::array<double, kTabled> kXs = [] {
    std::array<double, kTabled> xs{};
    for (int i = 0; i < kTabled; ++i)
        xs[static_cast<size_t>(i)] = i;
    return xs;
}();

// The x of the four samples of group g of a chunk: from the table, or from the chunk's first x.
struct STabledX
{
    const double* xs;
    [[gnu::always_inline, TESSARO_WIDE_TARGET]] __m256d operator()(int g) const { return _mm256_load_pd(xs + 4 * g); }
};

struct SCountedX
{
    __m256d first;
    [[gnu::always_inline, TESSARO_WIDE_TARGET]] __m256d operator()(int g) const
    {
        return _mm256_add_pd(first, _mm256_set1_pd(4.0 * g));
    }
};

// The residuals of the 32 samples of a chunk (Residual above): 16-bit differences, packed with
// signed saturation, which is the clamp to -128 .. 127; the saturated samples kept.
template <ERange kRange, class X, class Fit>
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline __m256i ResidualsWide(const signed char* in, X x, Fit fit)
{
    __m128i f[8];
    for (int g = 0; g < 8; ++g)
        f[g] = FittedWide<kRange>(fit(x(g)));
    // packs works within the 128-bit halves: pairing (0, 2) with (1, 3) leaves x in order.
    const __m256i low = _mm256_packs_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(f[0]), f[2], 1),
                                           _mm256_inserti128_si256(_mm256_castsi128_si256(f[1]), f[3], 1));
    const __m256i high = _mm256_packs_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(f[4]), f[6], 1),
                                            _mm256_inserti128_si256(_mm256_castsi128_si256(f[5]), f[7], 1));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i r0 = _mm256_sub_epi16(_mm256_cvtepi8_epi16(_mm256_castsi256_si128(s)), low);
    const __m256i r1 = _mm256_sub_epi16(_mm256_cvtepi8_epi16(_mm256_extracti128_si256(s, 1)), high);
    const __m256i r = _mm256_permute4x64_epi64(_mm256_packs_epi16(r0, r1), 0xD8);
    // s + 129 (mod 256) is 0, 1 or 2 for the saturated samples only.
    const __m256i t = _mm256_add_epi8(s, _mm256_set1_epi8(static_cast<char>(129)));
    const __m256i saturated = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(2)), t);
    return _mm256_blendv_epi8(r, s, saturated);
}

template <ERange kRange, class Fit, class WideFit>
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline void RemoveFitWideOf(const signed char* in, signed char* out, int n,
                                                                         Fit fit, WideFit wide)
{
    int start = 0;
    for (; start + 32 <= std::min(n, kTabled); start += 32) {
        const STabledX x{kXs.data() + start};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + start), ResidualsWide<kRange>(in + start, x, wide));
    }
    for (; start + 32 <= n; start += 32) {
        const SCountedX x{_mm256_setr_pd(start, start + 1.0, start + 2.0, start + 3.0)};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + start), ResidualsWide<kRange>(in + start, x, wide));
    }
    for (; start < n; ++start)
        out[start] = Residual(in[start], Fitted<kRange>(fit(static_cast<double>(start))));
}

template <class Fit, class WideFit>
[[gnu::always_inline, TESSARO_WIDE_TARGET]] inline void RemoveFitWide(const signed char* in, signed char* out, int n,
                                                                       Fit fit, WideFit wide, double bound)
{
    switch (RangeOf(bound)) {
    case ERange::kSample:
        return RemoveFitWideOf<ERange::kSample>(in, out, n, fit, wide);
    case ERange::kInt:
        return RemoveFitWideOf<ERange::kInt>(in, out, n, fit, wide);
    case ERange::kAny:
        return RemoveFitWideOf<ERange::kAny>(in, out, n, fit, wide);
    }
}

[[TESSARO_WIDE_TARGET]] static void LineWide(const signed char* in, signed char* out, int n, double slope, double intercept)
{
    RemoveFitWide(in, out, n, SLine{slope, intercept}, SLineWide{_mm256_set1_pd(slope), _mm256_set1_pd(intercept)},
                  LineBound(n, slope, intercept));
}

// The fits of the parabola and the quartic, term by term in the order of SParabola and SQuartic.
struct SParabolaWide
{
    __m256d a, b, c;
    [[gnu::always_inline, TESSARO_WIDE_TARGET]] __m256d operator()(__m256d x) const
    {
        return _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c, x), b), x), a);
    }
};

struct SQuarticWide
{
    __m256d c0, c1, c2, c3, c4;
    [[gnu::always_inline, TESSARO_WIDE_TARGET]] __m256d operator()(__m256d x) const
    {
        const __m256d x2 = _mm256_mul_pd(x, x);
        __m256d sum = _mm256_add_pd(c0, _mm256_mul_pd(c1, x));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(c2, x2));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(c3, x2), x));
        return _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(c4, x2), x2));
    }
};

[[TESSARO_WIDE_TARGET]] static void ParabolaWide(const signed char* in, signed char* out, int n, double a, double b,
                                                 double c)
{
    RemoveFitWide(in, out, n, SParabola{a, b, c},
                  SParabolaWide{_mm256_set1_pd(a), _mm256_set1_pd(b), _mm256_set1_pd(c)}, ParabolaBound(n, a, b, c));
}

[[TESSARO_WIDE_TARGET]] static void QuarticWide(const signed char* in, signed char* out, int n, double c0, double c1,
                                                double c2, double c3, double c4)
{
    RemoveFitWide(in, out, n, SQuartic{c0, c1, c2, c3, c4},
                  SQuarticWide{_mm256_set1_pd(c0), _mm256_set1_pd(c1), _mm256_set1_pd(c2), _mm256_set1_pd(c3),
                               _mm256_set1_pd(c4)},
                  QuarticBound(n, c0, c1, c2, c3, c4));
}
#endif

TESSARO_VECTOR_DISPATCH_WRITTEN(LineKernels::SRowSums, Linear, LinearBody, (const signed char* row, int n), (row, n))
TESSARO_VECTOR_DISPATCH(LineKernels::SRowSums, Quadratic, QuadraticBody, (const signed char* row, int n), (row, n))
TESSARO_VECTOR_DISPATCH(void, Mean, MeanBody, (const signed char* in, signed char* out, int n, int mean),
                        (in, out, n, mean))
TESSARO_VECTOR_DISPATCH_WRITTEN(void, Line, LineBody,
                        (const signed char* in, signed char* out, int n, double slope, double intercept),
                        (in, out, n, slope, intercept))
TESSARO_VECTOR_DISPATCH_WRITTEN(void, Parabola, ParabolaBody,
                        (const signed char* in, signed char* out, int n, double a, double b, double c),
                        (in, out, n, a, b, c))
TESSARO_VECTOR_DISPATCH_WRITTEN(void, Quartic, QuarticBody,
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
