// The per-sample loops of the line operations, each run on the widest instruction set the
// processor has (VectorPath.h) with results that do not depend on it: the sums of a row are
// integers, exact, and the residual takes each sample's fitted value as the operation computes
// it, in doubles without fused multiply-adds.
#pragma once

#include <cstdint>

namespace LineKernels
{
// Sums of y, x·y and x²·y over the row of n samples (x = 0 .. n-1, y the sample), exact for every
// row of up to 65535 samples.
struct SRowSums
{
    int64_t t0 = 0;
    int64_t t1 = 0;
    int64_t t2 = 0;
};
// t0 and t1 only (t2 stays 0).
SRowSums LinearSums(const signed char* row, int n);
SRowSums QuadraticSums(const signed char* row, int n);

// Sum of x and of x² over x = 0 .. n-1, exact.
inline int64_t SumOfIndexes(int64_t n) { return n * (n - 1) / 2; }
inline int64_t SumOfSquaredIndexes(int64_t n) { return (n - 1) * n * (2 * n - 1) / 6; }

// out[x] := in[x] - f(x) clamped to -128 .. 127, f(x) the fitted value truncated toward zero
// (saturating, NaN as 0); the saturated samples -128, -127 and 127 are copied. The fits:
// a constant mean (already an integer), slope·x + intercept, (c·x + b)·x + a and
// c0 + c1·x + c2·x² + c3·x²·x + c4·x²·x².
void RemoveMean(const signed char* in, signed char* out, int n, int mean);
void RemoveLine(const signed char* in, signed char* out, int n, double slope, double intercept);
void RemoveParabola(const signed char* in, signed char* out, int n, double a, double b, double c);
void RemoveQuartic(const signed char* in, signed char* out, int n, const double (&c)[5]);
} // namespace LineKernels
