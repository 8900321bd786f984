/*
 * Fills a buffer with the rows a line operation yields, then walks along a drawn line and shifts
 * the rows it crosses onto the straight profile between the two end samples. Heights are read
 * through the operation and shifts are written to dst, so with separate buffers a shifted row does
 * not influence later readings.
 */
#include "tools/LineLevel.h"

#include "core/DataBuffer.h"
#include "platform/WaitCursor.h"
#include "views/LineOperation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
int Clamp(int value, int last)
{
    // std::clamp needs an upper bound that is not below the lower one, hence the max for a
    // negative last.
    return std::clamp(value, 0, std::max(last, 0));
}

int SampleAt(CLineOperation* lines, int line, int point)
{
    const signed char* row = lines->Apply(static_cast<WORD>(line));
    return row ? row[point] : 0;
}

// Every sample of the row shifted down by delta, saturating.
void ShiftRow(signed char* row, int points, long long delta)
{
    for (int x = 0; x < points; ++x) {
        // Subtracted in the wider type and clamped before the cast, so a large delta saturates
        // instead of wrapping.
        const long long shifted = static_cast<long long>(row[x]) - delta;
        row[x] = static_cast<signed char>(
            std::clamp<long long>(shifted, CLineOperation::kSampleMin, CLineOperation::kSampleMax));
    }
}
} // namespace

void LevelLines(CDataBuffer* dst, CLineOperation* lines, int x1, int y1, int x2, int y2)
{
    if (!dst || !lines || !lines->GetSource())
        return;
    // Counted before the ends are clamped; steps that then fall on the same line again are skipped
    // in the loop.
    const int n = static_cast<short>(std::abs(y2 - y1));
    if (n < 2)
        return;
    CWaitCursor wait;

    const int points = dst->GetPoints();
    const int rows = dst->GetLines();
    // Rows of the operation are as long as its source's.
    const int width = std::min(points, static_cast<int>(lines->GetSource()->GetPoints()));
    if (width <= 0 || rows <= 0)
        return;
    for (int y = 0; y < rows; ++y) {
        const signed char* row = lines->Apply(static_cast<WORD>(y));
        signed char* to = dst->GetLine(static_cast<WORD>(y));
        if (row && to)
            std::memcpy(to, row, static_cast<size_t>(width));
    }

    x1 = Clamp(x1, width - 1);
    x2 = Clamp(x2, width - 1);
    y1 = Clamp(y1, rows - 1);
    y2 = Clamp(y2, rows - 1);
    const double z1 = SampleAt(lines, y1, x1);
    const double z2 = SampleAt(lines, y2, x2);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    const double steps = n - 1;

    // One before the first line, so that the first step is neither a repeat nor a gap, whichever
    // way the line runs.
    int previous = y1 - 1;
    for (int counter = 0; counter < n; ++counter) {
        // The position from the step count, so that the last step lies exactly on the end.
        const double qx = x1 + dx * counter / steps;
        const double qy = y1 + dy * counter / steps;
        const double qz = z1 + dz * counter / steps;
        int y = static_cast<int>(std::trunc(qy + 0.5));
        if (y == previous)
            continue;
        if (std::abs(previous - y) != 1) {
            // A skipped line is done first; this step is taken again.
            y = y > previous ? previous + 1 : previous - 1;
            --counter;
        }
        const int x = static_cast<int>(std::trunc(qx));
        if (x >= 0 && x < width && y >= 0 && y < rows) {
            const signed char* row = lines->Apply(static_cast<WORD>(y));
            signed char* to = dst->GetLine(static_cast<WORD>(y));
            if (row && to) {
                const int v = row[static_cast<int>(std::trunc(qx + 0.5))];
                // With v = 50 and qz = 42.6 the difference 7.4 is cut to 7, and the whole row
                // drops by 7.
                ShiftRow(to, width, static_cast<long long>(std::trunc(v - qz)));
            }
        }
        previous = y;
    }
    dst->SetDataChanged();
}
