#include "tools/Roughness.h"

#include "core/DataBuffer.h"
#include "platform/VectorPath.h"
#include "views/LineOperation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr double kPerStep = 1.0 / 254.0;
constexpr double kOffsetPerRange = -1.0 / 510.0;
// The extremes start here, so that any height replaces them.
constexpr double kExtremeStart = 1.7e307;

// The height of a sample `steps` above -128 (a mean sample need not be whole).
double HeightAbove(double steps, double min, double range)
{
    return steps * range * kPerStep + (min + range * kOffsetPerRange);
}

// The first pass's sums of the samples, exact: a row of up to 65535 samples sums in 32 bits
// (65535 · 128² < 2^31), the rows in 64.
struct SSampleSums
{
    int64_t count = 0;
    int64_t sum = 0;
    int64_t squares = 0;
    int lowest = CLineOperation::kSampleMax;
    int highest = CLineOperation::kSampleMin;

    void Add(const SSampleSums& row)
    {
        count += row.count;
        sum += row.sum;
        squares += row.squares;
        lowest = std::min(lowest, row.lowest);
        highest = std::max(highest, row.highest);
    }
};

// The second pass's: how many samples lie at or above a threshold, and their sum.
struct SAboveSums
{
    int64_t count = 0;
    int64_t sum = 0;
};

TESSARO_INLINE_LOOP SSampleSums SampleSumsBody(const signed char* row, int n)
{
    int32_t sum = 0;
    int32_t squares = 0;
    int lowest = CLineOperation::kSampleMax;
    int highest = CLineOperation::kSampleMin;
    for (int x = 0; x < n; ++x) {
        // In 16 bits, which the vectoriser multiplies and adds in pairs.
        const int16_t s = row[x];
        sum += s;
        squares += s * s;
        lowest = s < lowest ? s : lowest;
        highest = s > highest ? s : highest;
    }
    SSampleSums sums;
    sums.count = n;
    sums.sum = sum;
    sums.squares = squares;
    sums.lowest = lowest;
    sums.highest = highest;
    return sums;
}

TESSARO_INLINE_LOOP SAboveSums AboveSumsBody(const signed char* row, int n, int threshold)
{
    int32_t count = 0;
    int32_t sum = 0;
    for (int x = 0; x < n; ++x) {
        const int s = row[x];
        const bool above = s >= threshold;
        count += above ? 1 : 0;
        sum += above ? s : 0;
    }
    SAboveSums sums;
    sums.count = count;
    sums.sum = sum;
    return sums;
}

TESSARO_VECTOR_DISPATCH(SSampleSums, SampleSumsOf, SampleSumsBody, (const signed char* row, int n), (row, n))
TESSARO_VECTOR_DISPATCH(SAboveSums, AboveSumsOf, AboveSumsBody, (const signed char* row, int n, int threshold),
                        (row, n, threshold))

// Heights of all 256 samples, each as RoughnessHeight computes it.
using HeightTable = std::array<double, 256>;

HeightTable HeightsOf(const CDataBuffer* buffer)
{
    HeightTable table;
    for (int s = -128; s <= 127; ++s)
        table[static_cast<size_t>(s + 128)] = RoughnessHeight(buffer, s);
    return table;
}

// The statistics from the sums. A height is (s + 128)·step + offset, each as RoughnessHeight
// computes it; its deviation w(s) = height(s) - reference grows (or, for a negative range,
// falls) with s. Over samples of one side of the reference, the deviations sum to
// count·w(p) + step·(sum - count·p) for a sample p of that side next to the reference: the
// sums of samples are exact integers, and no large terms cancel.
class CStatistics
{
public:
    CStatistics(const CDataBuffer* buffer, const SSampleSums& sums, BOOL aboutMean)
        : m_heights(HeightsOf(buffer)), m_range(buffer->GetDimRange(2)), m_sums(sums)
    {
        const double n = static_cast<double>(sums.count);
        const double meanSample = static_cast<double>(sums.sum + 128 * sums.count) / n;
        m_mean = HeightAbove(meanSample, buffer->GetDimMin(2), m_range);
        m_reference = aboutMean ? m_mean : 0.0;
        m_step = m_range * kPerStep;
        // The first sample of the upper side: there the deviation turns positive (for a
        // negative range: stops being positive).
        const bool rising = !(m_range < 0);
        m_threshold = sums.highest + 1;
        for (int s = sums.lowest; s <= sums.highest; ++s) {
            if ((Deviation(s) > 0) == rising) {
                m_threshold = s;
                break;
            }
        }
    }

    // The samples at or above it form the upper side.
    int Threshold() const { return m_threshold; }

    void Store(const SAboveSums& upper, RoughnessStats* out) const
    {
        const SSampleSums& all = m_sums;
        const double n = static_cast<double>(all.count);
        out->mean = m_mean;
        const double upperSum = SideSum(upper.count, upper.sum, m_threshold);
        const double lowerSum = SideSum(all.count - upper.count, all.sum - upper.sum, m_threshold - 1);
        const double absSum = m_range < 0 ? lowerSum - upperSum : upperSum - lowerSum;
        out->meanAbsDev = absSum / n;

        // About the sample p nearest the mean: sum (s - p) and sum (s - p)², exact.
        const int64_t p = std::clamp<int64_t>(std::llround(static_cast<double>(all.sum) / n), all.lowest, all.highest);
        const double d1 = static_cast<double>(all.sum - all.count * p);
        const double d2 = static_cast<double>(all.squares - 2 * p * all.sum + all.count * p * p);
        const double wp = Deviation(static_cast<int>(p));
        const double squareSum = std::max(0.0, m_step * m_step * d2 + 2.0 * m_step * wp * d1 + n * wp * wp);
        out->rms = std::sqrt(squareSum / n);

        double highest = -kExtremeStart;
        double lowest = kExtremeStart;
        for (int s : {all.lowest, all.highest}) {
            const double z = Height(s);
            if (z > highest)
                highest = z;
            if (z < lowest)
                lowest = z;
        }
        out->peak = highest - m_reference;
        out->valley = lowest - m_reference;
        out->peakToValley = std::fabs(highest - lowest);
    }

private:
    double Height(int s) const { return m_heights[static_cast<size_t>(s + 128)]; }
    double Deviation(int s) const { return Height(s) - m_reference; }

    // The sum of the deviations of count samples summing to sum, about the side's sample p.
    double SideSum(int64_t count, int64_t sum, int p) const
    {
        if (count == 0)
            return 0.0;
        return static_cast<double>(count) * Deviation(p) + m_step * static_cast<double>(sum - count * p);
    }

    HeightTable m_heights;
    double m_range;
    SSampleSums m_sums;
    double m_mean = 0.0;
    double m_reference = 0.0;
    double m_step = 0.0;
    int m_threshold = 0;
};
} // namespace

double RoughnessHeight(const CDataBuffer* buffer, int sample)
{
    return HeightAbove(sample + 128, buffer->GetDimMin(2), buffer->GetDimRange(2));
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
    const int first = static_cast<int>(x0);
    const int width = static_cast<int>(x1 - x0);

    // Each row is levelled once: the second pass reads the rows of the first. A row of the
    // buffer itself stays where it is; the operation's own line is overwritten by its next
    // Apply, so the part used is kept. Without memory for that, the second pass levels again.
    const size_t height = static_cast<size_t>(y1 - y0);
    std::unique_ptr<const signed char*[]> rows(new (std::nothrow) const signed char*[height]());
    std::unique_ptr<signed char[]> kept;
    bool keep = rows != nullptr;
    SSampleSums sums;
    for (long y = y0; y < y1; ++y) {
        const signed char* row = lines->Apply(static_cast<WORD>(y));
        if (!row)
            continue;
        sums.Add(SampleSumsOf(row + first, width));
        if (!keep)
            continue;
        const size_t index = static_cast<size_t>(y - y0);
        if (row == static_cast<const CDataBuffer*>(buffer)->GetLine(static_cast<WORD>(y))) {
            rows[index] = row + first;
            continue;
        }
        const size_t size = static_cast<size_t>(width);
        if (!kept)
            kept.reset(new (std::nothrow) signed char[size * height]);
        if (!kept) {
            keep = false;
            continue;
        }
        std::memcpy(kept.get() + index * size, row + first, size);
        rows[index] = kept.get() + index * size;
    }
    if (sums.count == 0)
        return FALSE;
    const CStatistics statistics(buffer, sums, aboutMean);
    SAboveSums upper;
    for (long y = y0; y < y1; ++y) {
        const signed char* row = nullptr;
        if (keep)
            row = rows[static_cast<size_t>(y - y0)];
        else if (const signed char* levelled = lines->Apply(static_cast<WORD>(y)))
            row = levelled + first;
        if (!row)
            continue;
        const SAboveSums part = AboveSumsOf(row, width, statistics.Threshold());
        upper.count += part.count;
        upper.sum += part.sum;
    }
    statistics.Store(upper, out);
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
    // The row stays valid until the operation's next Apply: the second pass reads it again.
    const int count = p1 - p0 + 1;
    const CStatistics statistics(buffer, SampleSumsOf(row + p0, count), aboutMean);
    statistics.Store(AboveSumsOf(row + p0, count, statistics.Threshold()), out);
    return TRUE;
}
