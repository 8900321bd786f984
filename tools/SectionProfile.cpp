/*
 * Samples an image along a straight line into a one-line profile buffer. SampleSection takes the
 * count from SectionSampleCount, steps evenly from start to end, turns each position into indices
 * with SampleIndex and reads the levelled row there. It then copies the source's value scale, so
 * the stored bytes keep their physical meaning.
 */
#include "tools/SectionProfile.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/LineOperation.h"

#include <cmath>
#include <limits>

namespace
{
// A position on the exclusive end reads the last index; beyond it, -1.
int SampleIndex(double position, int count)
{
    // Truncation goes toward zero, so -0.5 still reads index 0. With count 256, 256.9 reads 255
    // and 257 gives -1.
    const double truncated = std::trunc(position);
    if (truncated < 0.0 || truncated > count)
        return -1;
    const int index = static_cast<int>(truncated);
    return index == count ? count - 1 : index;
}
} // namespace

WORD SectionSampleCount(CPoint start, CPoint end)
{
    const double dx = static_cast<double>(end.x) - start.x;
    const double dy = static_cast<double>(end.y) - start.y;
    const double n = std::trunc(std::sqrt(dx * dx + dy * dy));
    // Limited before the cast, because converting a double beyond WORD's range is undefined.
    constexpr double kMax = std::numeric_limits<WORD>::max();
    return static_cast<WORD>(n > kMax ? kMax : n);
}

BOOL SampleSection(CDataSet* section, const CDataBuffer* source, CLineOperation* lines, CPoint start, CPoint end,
                   double length)
{
    if (!section)
        return FALSE;
    const WORD n = SectionSampleCount(start, end);
    if (n < 2) {
        section->FillChannel(0, 0);
        return FALSE;
    }
    CDataBuffer* profile = section->GetBuffer(0, 0);
    if (!source || !profile)
        return FALSE;
    // An operation bound to another buffer has rows of another length.
    if (lines && lines->GetSource() != source)
        lines = nullptr;
    profile->Resize(n, 1, 0);
    signed char* out = profile->GetLine(0);
    const int points = source->GetPoints();
    const int rows = source->GetLines();
    const long long dx = static_cast<long long>(end.x) - start.x;
    const long long dy = static_cast<long long>(end.y) - start.y;
    // At least 1, since n is at least 2 here. From x = 0 to 10, n is 10 and steps is 9: i = 8
    // reads 8 and i = 9 reads 10, skipping 9.
    const long long steps = n - 1;
    for (long long i = 0; i < n; ++i) {
        // The offsets in integers, so that the last sample lies exactly on the end.
        const int x = SampleIndex(start.x + static_cast<double>(dx * i) / steps, points);
        const int y = SampleIndex(start.y + static_cast<double>(dy * i) / steps, rows);
        // The row is read at once, because the operation's next Apply may overwrite it.
        const signed char* row = (x >= 0 && y >= 0 && lines) ? lines->Apply(static_cast<WORD>(y)) : nullptr;
        out[i] = row ? row[x] : 0;
    }
    profile->SetCurLine(0);
    profile->SetDimName(0, "Section");
    profile->SetDimName(1, "");
    profile->SetDimName(2, source->GetDimName(2));
    profile->SetDimUnit(2, source->GetDimUnit(2));
    profile->SetDimMin(0, 0.0);
    profile->SetDimRange(0, length);
    profile->SetDimMin(1, 0.0);
    profile->SetDimRange(1, 1.0);
    profile->SetDimMin(2, source->GetDimMin(2));
    profile->SetDimRange(2, source->GetDimRange(2));
    profile->SetDimUnit(0, source->GetDimUnit(0));
    profile->SetDimUnit(1, source->GetDimUnit(1));
    return TRUE;
}
