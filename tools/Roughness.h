// Roughness: height statistics of what a buffer view shows, after its line operation has
// levelled the rows. Heights are physical values of the buffer's value dimension (dimension 2),
// taken from the 8-bit samples; no filter is applied before the statistics.
//
// About the mean (aboutMean TRUE, as both roughness tools call it):
//   mean          "Sm"/"Rm"  arithmetic mean of the heights
//   meanAbsDev    "Sa"/"Ra"  mean absolute deviation from the mean
//   rms           "Sq"/"Rq"  root mean square deviation from the mean
//   peak          "Sp"/"Rp"  highest height minus the mean (never negative)
//   valley        "Sv"/"Rv"  lowest height minus the mean, signed (never positive)
//   peakToValley  "Sy"/"Ry"  highest minus lowest height
// With aboutMean FALSE the deviations, peak and valley are taken from height 0 instead.
#pragma once

#include "platform/Types.h"

class CDataBuffer;
class CLineOperation;

struct RoughnessStats
{
    double mean = 0.0;
    double meanAbsDev = 0.0;
    double rms = 0.0;
    double peak = 0.0;
    double valley = 0.0;
    double peakToValley = 0.0;
};

// The height of sample s: (s + 128) * R / 254 + (M - R / 510), M and R the minimum and range
// of the buffer's value dimension.
double RoughnessHeight(const CDataBuffer* buffer, int sample);

// The points samples.left .. samples.right - 1 of the lines samples.bottom .. samples.top - 1
// (line numbers grow upward, so top holds the larger one). FALSE, out untouched, for a
// rectangle outside the buffer or of fewer than 4 samples, and when the operation gives no row
// at all; rows it gives as NULL are skipped.
BOOL CalcAreaRoughness(CDataBuffer* buffer, CLineOperation* lines, CRect samples, BOOL aboutMean,
                       RoughnessStats* out);

// The points p0 .. p1 (both included, either order, cut to the line's end, a negative start
// taken as 0) of one line. FALSE, out untouched, for a line the buffer does not have or fewer
// than 5 points; FALSE when the operation gives no row.
BOOL CalcLineRoughness(CDataBuffer* buffer, CLineOperation* lines, int line, int p0, int p1, BOOL aboutMean,
                       RoughnessStats* out);
