#include "tools/Roughness.h"

#include "core/DataBuffer.h"
#include "views/LineOperation.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr double kPerStep = 1.0 / 254.0;
constexpr double kOffsetPerRange = -1.0 / 510.0;
// The extremes start here, so that any height replaces them.
constexpr double kExtremeStart = 1.7e307;

// Heights of all 256 samples: a row costs one look-up per point.
using HeightTable = std::array<double, 256>;

HeightTable HeightsOf(const CDataBuffer* buffer)
{
    HeightTable table;
    for (int s = -128; s <= 127; ++s)
        table[static_cast<size_t>(s + 128)] = RoughnessHeight(buffer, s);
    return table;
}

inline double HeightIn(const HeightTable& table, signed char s)
{
    return table[static_cast<size_t>(static_cast<int>(s) + 128)];
}

// The second pass's sums over the points first .. end - 1 of one row.
struct Deviations
{
    double absSum = 0.0;
    double squareSum = 0.0;
    double highest = -kExtremeStart;
    double lowest = kExtremeStart;

    void Add(const HeightTable& table, const signed char* row, int first, int end, double reference)
    {
        // The sums in locals, which stay in registers through the loop.
        double abs = absSum, square = squareSum, high = highest, low = lowest;
        for (int x = first; x < end; ++x) {
            const double z = HeightIn(table, row[x]);
            const double d = z - reference;
            abs += std::fabs(d);
            square += d * d;
            if (z > high)
                high = z;
            if (z < low)
                low = z;
        }
        absSum = abs;
        squareSum = square;
        highest = high;
        lowest = low;
    }

    void Store(double n, double reference, RoughnessStats* out) const
    {
        out->meanAbsDev = absSum / n;
        out->rms = std::sqrt(squareSum / n);
        out->peak = highest - reference;
        out->valley = lowest - reference;
        out->peakToValley = std::fabs(highest - lowest);
    }
};

// The second pass over kept rows (NULL: a row the operation did not give), width points each.
// Out of line: inlined into the area function, the compiler keeps the sums in memory, which
// doubles the pass.
[[gnu::noinline]] Deviations DeviationsOf(const HeightTable& table, const signed char* const* rows, size_t count, int width,
                        double reference)
{
    Deviations deviations;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i])
            deviations.Add(table, rows[i], 0, width, reference);
    }
    return deviations;
}

double RowSum(const HeightTable& table, const signed char* row, int first, int end)
{
    double sum = 0.0;
    for (int x = first; x < end; ++x)
        sum += HeightIn(table, row[x]);
    return sum;
}
} // namespace

double RoughnessHeight(const CDataBuffer* buffer, int sample)
{
    const double min = buffer->GetDimMin(2);
    const double range = buffer->GetDimRange(2);
    return (sample + 128) * range * kPerStep + (min + range * kOffsetPerRange);
}

BOOL CalcAreaRoughness(CDataBuffer* buffer, CLineOperation* lines, CRect samples, BOOL aboutMean,
                       RoughnessStats* out)
{
    if (!buffer || !lines || !out)
        return FALSE;
    const long points = buffer->GetPoints();
    const long count = buffer->GetLines();
    const long x0 = samples.left;
    const long x1 = samples.right;
    const long y0 = samples.bottom;
    const long y1 = samples.top;
    if (x0 < 0 || x0 >= points || x1 <= x0 || x1 > points || y0 < 0 || y0 >= count || y1 <= y0 || y1 > count)
        return FALSE;
    if ((x1 - x0) * (y1 - y0) < 4)
        return FALSE;
    *out = RoughnessStats();
    const HeightTable table = HeightsOf(buffer);
    const int first = static_cast<int>(x0);
    const int end = static_cast<int>(x1);

    // Each row is levelled once: the second pass reads the rows of the first. A row of the
    // buffer itself stays where it is; the operation's own line is overwritten by its next
    // Apply, so the part used is kept. Without memory for that, the second pass levels again.
    const size_t width = static_cast<size_t>(x1 - x0);
    const size_t height = static_cast<size_t>(y1 - y0);
    std::unique_ptr<const signed char*[]> rows(new (std::nothrow) const signed char*[height]());
    std::unique_ptr<signed char[]> kept;
    bool keep = rows != nullptr;
    double sum = 0.0;
    long n = 0;
    for (long y = y0; y < y1; ++y) {
        const signed char* row = lines->Apply(static_cast<WORD>(y));
        if (!row)
            continue;
        sum += RowSum(table, row, first, end);
        n += x1 - x0;
        if (!keep)
            continue;
        const size_t index = static_cast<size_t>(y - y0);
        if (row == static_cast<const CDataBuffer*>(buffer)->GetLine(static_cast<WORD>(y))) {
            rows[index] = row + first;
            continue;
        }
        if (!kept)
            kept.reset(new (std::nothrow) signed char[width * height]);
        if (!kept) {
            keep = false;
            continue;
        }
        std::memcpy(kept.get() + index * width, row + first, width);
        rows[index] = kept.get() + index * width;
    }
    if (n == 0)
        return FALSE;
    const double mean = sum / static_cast<double>(n);
    out->mean = mean;
    const double reference = aboutMean ? mean : 0.0;

    Deviations deviations;
    if (keep) {
        deviations = DeviationsOf(table, rows.get(), height, static_cast<int>(width), reference);
    } else {
        for (long y = y0; y < y1; ++y) {
            if (const signed char* row = lines->Apply(static_cast<WORD>(y)))
                deviations.Add(table, row, first, end, reference);
        }
    }
    deviations.Store(static_cast<double>(n), reference, out);
    return TRUE;
}

BOOL CalcLineRoughness(CDataBuffer* buffer, CLineOperation* lines, int line, int p0, int p1, BOOL aboutMean,
                       RoughnessStats* out)
{
    if (!buffer || !lines || !out)
        return FALSE;
    if (line < 0 || line >= buffer->GetLines())
        return FALSE;
    const int n = buffer->GetPoints();
    if (p1 < p0) {
        const int swap = p0;
        p0 = p1;
        p1 = swap;
    }
    if (p0 < 0)
        p0 = 0;
    if (p0 >= n)
        p0 = n - 1;
    if (p1 >= n)
        p1 = n - 1;
    if (p1 - p0 < 4)
        return FALSE;
    *out = RoughnessStats();
    const signed char* row = lines->Apply(static_cast<WORD>(line));
    if (!row)
        return FALSE;
    const HeightTable table = HeightsOf(buffer);
    const double count = p1 - p0 + 1;
    const double mean = RowSum(table, row, p0, p1 + 1) / count;
    out->mean = mean;
    const double reference = aboutMean ? mean : 0.0;

    // The row stays valid until the operation's next Apply: the second pass reads it again.
    Deviations deviations;
    deviations.Add(table, row, p0, p1 + 1, reference);
    deviations.Store(count, reference, out);
    return TRUE;
}
