/*
 * Limits a requested scan field to the axes, converts it to integer device values and computes the
 * realised field back from them. ClampParameters has to run first, because it sets the overscan
 * factor and the limits that BuildDeviceValues relies on; ApplyDeviceValues then reads the device
 * array. The stages share modifiedFlags, which selects the device values to recompute, and
 * dirtyFlags, which records the ones whose number changed. These methods add bits to both sets but
 * do not clear them.
 */
#include "control/ScanGeometry.h"

#include "core/NumericHelpers.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{

constexpr double kHalfTurnLimit = 1.570796325;
// About 89.96 degrees, just short of the vertical slope that it replaces.
constexpr double kSteepestSlope = 1.57001131934033;
// A slope of 90 degrees, converted with the block's approximation of pi, lands a hair below
// the limit; it is meant to be limited all the same.
constexpr double kSlopeTolerance = 1e-9;
constexpr double kFullTurn = 6.2831853;
// The largest signed 24-bit number, so a value at full scale still fits.
constexpr double kDeviceFullScale = 8388607.0;
// Reading back divides by 2^23, one more than the factor used for writing. A full scale of 50
// therefore returns as about 49.999994.
constexpr double kDeviceStep = 1.0 / 8388608.0;

bool IsUsableAxis(double fullScale)
{
    return fullScale != 0.0 && std::isfinite(fullScale);
}

// A degenerate axis is treated as one of no extent, so that nothing divides by it.
CVector3 UsableFullScale(const CVector3& fs)
{
    return CVector3(IsUsableAxis(fs.x) ? fs.x : 0.0, IsUsableAxis(fs.y) ? fs.y : 0.0,
                    IsUsableAxis(fs.z) ? fs.z : 0.0);
}

// Scales to signed 24-bit units: 12.5 on an axis of 50 gives 2097151.75, rounded to 2097152.
// Values beyond full scale are clamped, and a degenerate axis gives 0.
int ToDevice(double value, double fullScale)
{
    if (!IsUsableAxis(fullScale))
        return 0;
    int units = RoundToInt(value / fullScale * kDeviceFullScale);
    ClampInt24(units);
    return units;
}

double FromDevice(double units, double fullScale)
{
    return IsUsableAxis(fullScale) ? fullScale * units * kDeviceStep : 0.0;
}

// An index other than 0 or 1 selects z.
double Component(const CVector3& v, int c)
{
    return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

} // namespace

CVector3 CScanGeometry::AngleVector() const
{
    return CVector3(-rotation.x, rotation.y, -rotation.z);
}

// Half the size of the box around the rotated, skewed field, overscan included. The corners lie at
// plus or minus half the sum and half the difference of the two edge vectors, so the larger of
// both is taken per axis. A flat 40 by 20 field gives 20 and 10; a 40 by 40 field turned by 45
// degrees gives about 28.3 on both axes.
CVector3 CScanGeometry::FieldHalfExtent() const
{
    const CVector3 angles = AngleVector();
    const CVector3 a = ToSkewAxes(Rotate(CVector3(scanRange.x * overScanFactor, 0.0, 0.0), angles),
                                  scanCorrRotX, scanCorrRotY);
    const CVector3 b = ToSkewAxes(Rotate(CVector3(0.0, scanRange.y, 0.0), angles), scanCorrRotX, scanCorrRotY);
    const CVector3 sum = ((a + b) / 2.0).Abs();
    const CVector3 difference = ((a - b) / 2.0).Abs();
    return CVector3(std::max(sum.x, difference.x), std::max(sum.y, difference.y), std::max(sum.z, difference.z));
}

// Corrects the parameters in place and marks what it changes. The order matters: the overscan
// factor and the angles must be final before the field's extent is measured, and the size must be
// final before the centre is moved.
void CScanGeometry::ClampParameters(const CVector3& fullScale)
{
    const CVector3 fs = UsableFullScale(fullScale);

    if (!ClampDouble(overScanSize, 0.0, 10.0))
        Mark(kModOverScanSize);
    // The size is added on both sides of the line, so 0.1 gives a factor of 1.2.
    overScanFactor = overScanEnabled ? 1.0 + 2.0 * overScanSize : 1.0;

    for (double* points : {&datapoints.x, &datapoints.y}) {
        if (*points > kMaxDatapoints) {
            *points = kMaxDatapoints;
            Mark(kModDatapoints);
        }
        // Two points are the minimum because the spacing is computed by dividing by points minus
        // one.
        if (TruncateToInt(*points) < 2) {
            *points = 2.0;
            Mark(kModDatapoints);
        }
    }

    if (sampleMask == 0) {
        sampleMask = 2;
        Mark(kModSampleMask);
    }
    if (measureMask == 0) {
        measureMask = 1;
        Mark(kModMeasureMask);
    }

    for (double* time : {&scanTime.x, &scanTime.y}) {
        if (*time < 0.0) {
            *time = 0.0;
            Mark(kModScanTime);
        }
    }

    for (double* slope : {&rotation.x, &rotation.y}) {
        if (*slope >= kHalfTurnLimit - kSlopeTolerance) {
            *slope = kSteepestSlope;
            Mark(kModScanRotation);
        } else if (*slope <= -kHalfTurnLimit + kSlopeTolerance) {
            *slope = -kSteepestSlope;
            Mark(kModScanRotation);
        }
    }
    if (rotation.z >= kFullTurn || rotation.z <= -kFullTurn) {
        // fmod keeps the sign: 7.0 becomes about 0.717 and -7.0 about -0.717.
        rotation.z = std::fmod(rotation.z, kFullTurn);
        Mark(kModScanRotation);
    }

    for (double* range : {&scanRange.x, &scanRange.y}) {
        if (*range < 0.0) {
            *range = 0.0;
            Mark(kModScanRange);
        }
    }
    if (!ClampVector(scanOffset, CVector3(-fs.x, -fs.y, -fs.z), fs))
        Mark(kModScanOffset);

    // Shrink the field as a whole, keeping its aspect, until it fits the axes.
    CVector3 half = FieldHalfExtent();
    // The worst ratio of extent to axis. A flat 120 by 60 field on axes of 50 has a half width of
    // 60, so the ratio is 1.2 and the range becomes 100 by 50. Axes with a full scale of 0 are
    // skipped.
    double largest = 1.0;
    for (int c = 0; c < 3; ++c) {
        const double h = Component(half, c);
        const double f = Component(fs, c);
        if (f != 0.0 && h > f)
            largest = std::max(largest, h / f);
    }
    if (largest > 1.0) {
        scanRange = scanRange / largest;
        Mark(kModScanRange);
    }

    // Then move the centre back just far enough for the field to stay inside.
    half = FieldHalfExtent();
    // The limits apply to the skewed axes, so the centre is corrected there and converted back
    // afterwards. With an offset of 40, a half extent of 20 and an axis of 50, the excess is 10
    // and the offset becomes 30.
    CVector3 skewOffset = ToSkewAxes(scanOffset, scanCorrRotX, scanCorrRotY);
    const CVector3 extent = skewOffset.Abs() + half;
    if (extent.x > fs.x || extent.y > fs.y) {
        const CVector3 excess = extent - fs;
        if (extent.x > fs.x)
            skewOffset.x += skewOffset.x >= 0.0 ? -excess.x : excess.x;
        if (extent.y > fs.y)
            skewOffset.y += skewOffset.y >= 0.0 ? -excess.y : excess.y;
        const CVector3 back = FromSkewAxes(skewOffset, scanCorrRotX, scanCorrRotY);
        scanOffset.x = back.x;
        scanOffset.y = back.y;
        Mark(kModScanOffset);
    }
    if (extent.z > fs.z) {
        const double excess = extent.z - fs.z;
        scanOffset.z += scanOffset.z >= 0.0 ? -excess : excess;
        Mark(kModScanOffset);
    }

    // Negative gains alone are corrected here; the upper limits are applied to the device values
    // in BuildDeviceValues.
    for (long* gain : {&errorGain, &outGain, &ch2Gain}) {
        if (*gain < 0) {
            *gain = 0;
            Mark(gain == &errorGain ? kModErrorGain : (gain == &outGain ? kModOutGain : kModCh2Gain));
        }
    }
}

// Adds the absolute fast and slow parts, which gives the farthest corner whatever the step signs.
// The products can exceed 32 bits, hence long long.
long long CScanGeometry::Reach(int c) const
{
    const long long fast = std::llabs(device[kFastStepX + c]) * static_cast<long long>(device[kFastMiniSteps]);
    const long long slow = std::llabs(device[kSlowStepX + c]) * static_cast<long long>(device[kSlowMiniSteps]);
    long long reach = slow * (device[kSlowCount] / 2) + fast * (device[kFastCount] / 2);
    // With an even count the centre lies between two points, so half an interval is taken off.
    // Four points 4000 units apart reach 6000, five reach 8000.
    if (device[kFastCount] % 2 == 0)
        reach -= fast / 2;
    if (device[kSlowCount] % 2 == 0)
        reach -= slow / 2;
    return reach;
}

// Needs the counts and mini-steps already in the device array, because Reach reads them.
void CScanGeometry::FitSteps()
{
    // Each pass divides every step by more than 1, so the steps shrink until the field fits.
    for (;;) {
        double k = 1.0;
        for (int c = 0; c < 3; ++c) {
            const long long reach = Reach(c);
            if (reach > kMaxReach)
                k = std::max(k, static_cast<double>(reach) / kMaxReach);
        }
        if (k <= 1.0)
            return;
        // One divisor for all six steps keeps the field's shape and direction, apart from
        // truncation. A reach of twice kMaxReach turns a step of 1001 into 500.
        for (int index : {kFastStepX, kFastStepY, kFastStepZ, kSlowStepX, kSlowStepY, kSlowStepZ})
            device[index] = TruncateToInt(device[index] / k);
    }
}

// Pulls the x and y offsets towards zero until offset plus field fits; z is not adjusted. An
// offset of 8000000 with a reach of 1000000 is 611649 too far and becomes 7388351. The steps must
// be final first.
void CScanGeometry::FitOffsets()
{
    for (int c = 0; c < 2; ++c) {
        int& offset = device[kOffsetX + c];
        const long long fieldReach = Reach(c);
        if (fieldReach >= kMaxReach) {
            offset = 0;                      // no room for the centre to move at all
            continue;
        }
        const long long reach = std::llabs(static_cast<long long>(offset)) + fieldReach;
        if (reach > kMaxReach) {
            const long long d = reach - kMaxReach;
            offset = static_cast<int>(offset > 0 ? offset - d : offset + d);
        }
    }
}

// Recomputes the groups whose modified bits are set, in order of dependence: mini-steps, step
// time, counts, steps, then offsets. A snapshot taken at the start shows which values really
// changed.
void CScanGeometry::BuildDeviceValues(const CVector3& fullScale)
{
    const CVector3 fs = UsableFullScale(fullScale);
    int before[kDeviceCount];
    std::copy(std::begin(device), std::end(device), before);

    // Switching overscan changes the factor, so the counts and steps that depend on it must be
    // recomputed too.
    if (IsModified(kModOverScanEnable))
        Mark(kModOverScanSize);

    const int channels = std::popcount(static_cast<unsigned>(sampleMask) & 0xFFu);

    // Mini-steps: as many device steps per point as the time per line allows, while a step
    // stays at least 4 device units on the fast axis and 64 on the slow one.
    const int timeLimit = datapoints.x >= 2.0 && channels > 0
        ? TruncateToInt(scanTime.x * 1000000.0 / (datapoints.x - 1.0) /
                        (static_cast<double>(microsecondsPerByte) * channels))
        : INT_MAX;
    const int fastSizeLimit = datapoints.x >= 2.0 && fs.x != 0.0
        ? RoundToInt(scanRange.x / (datapoints.x - 1.0) / fs.x * kDeviceFullScale) / 4
        : INT_MAX;
    const int slowSizeLimit = datapoints.y >= 2.0 && fs.y != 0.0
        ? RoundToInt(scanRange.y / (datapoints.y - 1.0) / fs.y * kDeviceFullScale) / 64
        : INT_MAX;
    // The lower bound of 1 also covers a range of 0, and keeps the divisions by miniSteps below
    // valid.
    const int fast = std::clamp(std::min(timeLimit, fastSizeLimit), 1, 255);
    const int slow = std::clamp(std::min(timeLimit, slowSizeLimit), 1, 255);
    // Marking the change here makes the step time and the step sizes below follow the new number.
    if (fast != miniSteps.x) {
        miniSteps.x = fast;
        Mark(kModMiniSteps);
    }
    if (slow != miniSteps.y) {
        miniSteps.y = slow;
        Mark(kModMiniSteps);
    }
    device[kFastMiniSteps] = TruncateToInt(miniSteps.x);
    device[kSlowMiniSteps] = TruncateToInt(miniSteps.y);

    // Rounded to match kFastCount minus one in the usual case: 256 points with a factor of 1.2
    // give 306 intervals here and 307 points there.
    const int fastIntervals = TruncateToInt((datapoints.x - 1.0) * overScanFactor + 0.5);
    const int slowIntervals = TruncateToInt(datapoints.y - 1.0);
    const double fastLength = fastIntervals > 0 ? scanRange.x * overScanFactor / fastIntervals : 0.0;
    const double slowLength = slowIntervals > 0 ? scanRange.y / slowIntervals : 0.0;

    if (IsModified(kModScanTime | kModDatapoints | kModSampleMask | kModMiniSteps) && datapoints.x >= 2.0) {
        const int minimum = microsecondsPerByte * channels;
        // Continuing the example of 18 mini-steps, 1 s over 100 intervals gives 556 microseconds
        // per step, above the minimum of 540.
        int timePerStep = RoundToInt(scanTime.x / miniSteps.x * 1000000.0 / (TruncateToInt(datapoints.x) - 1));
        if (timePerStep < minimum)
            timePerStep = minimum;
        if (timePerStep > 65535)
            timePerStep = 65535;
        device[kTimePerStep] = timePerStep;
    }

    if (IsModified(kModDatapoints | kModOverScanSize)) {
        device[kFastCount] = TruncateToInt(datapoints.x * overScanFactor + 0.5);
        ClampUInt16(device[kFastCount]);
        device[kSlowCount] = TruncateToInt(datapoints.y);
        ClampUInt16(device[kSlowCount]);
    }

    if (IsModified(kModScanRange | kModScanRotation | kModDatapoints | kModOverScanSize | kModMiniSteps)) {
        const CVector3 angles = AngleVector();
        // The vectors are one mini-step long, not one point. For a flat field of 50 on an axis of
        // 50, 100 intervals and 18 mini-steps give 4660 units.
        const CVector3 f = ToSkewAxes(Rotate(CVector3(fastLength / miniSteps.x, 0.0, 0.0), angles),
                                      scanCorrRotX, scanCorrRotY);
        const CVector3 s = ToSkewAxes(Rotate(CVector3(0.0, slowLength / miniSteps.y, 0.0), angles),
                                      scanCorrRotX, scanCorrRotY);
        for (int c = 0; c < 3; ++c) {
            device[kFastStepX + c] = ToDevice(Component(f, c), Component(fs, c));
            device[kSlowStepX + c] = ToDevice(Component(s, c), Component(fs, c));
        }
        FitSteps();
    }

    if (IsModified(kModScanOffset)) {
        const CVector3 skewOffset = ToSkewAxes(scanOffset, scanCorrRotX, scanCorrRotY);
        for (int c = 0; c < 3; ++c)
            device[kOffsetX + c] = ToDevice(Component(skewOffset, c), Component(fs, c));
        FitOffsets();
    }

    if (IsModified(kModSampleMask))
        device[kSampleMask] = static_cast<int>(sampleMask & 7);
    if (IsModified(kModErrorGain))
        device[kChannelGain0] = static_cast<int>(std::clamp(errorGain, 0L, 8L));
    if (IsModified(kModOutGain))
        device[kChannelGain1] = static_cast<int>(std::clamp(outGain, 0L, 8L));
    if (IsModified(kModCh2Gain))
        device[kChannelGain2] = static_cast<int>(std::clamp(ch2Gain, 0L, 4L));
    // Copied without testing a modified bit; the comparison below still flags it only if it
    // differs.
    device[kAutoZ] = static_cast<int>(autoZMode);

    for (int i = 0; i < kDeviceCount; ++i)
        if (device[i] != before[i])
            dirtyFlags |= 1u << i;
}

// Works backwards from the rounded and limited device values, storing each result and marking
// parameters that moved. Mini-steps and datapoints come first because time and range are computed
// from them. overScanFactor must still be the one used for building.
void CScanGeometry::ApplyDeviceValues(const CVector3& fullScale)
{
    const CVector3 fs = UsableFullScale(fullScale);
    auto assign = [this](CVector3& parameter, const CVector3& value, UINT bit) {
        if (parameter != value)
            Mark(bit);
        parameter = value;
    };
    auto assignLong = [this](long& parameter, long value, UINT bit) {
        if (parameter != value)
            Mark(bit);
        parameter = value;
    };

    miniSteps.x = device[kFastMiniSteps];
    miniSteps.y = device[kSlowMiniSteps];

    // Removes the overscan from the count: 307 / 1.2 + 0.5 truncates to 256 again.
    assign(datapoints, CVector3(TruncateToInt(device[kFastCount] / overScanFactor + 0.5), device[kSlowCount], datapoints.z),
           kModDatapoints);

    if (datapoints.x >= 2.0) {
        // The same example returns 100 * 556 * 18 microseconds, a line time of 1.0008 s instead of
        // the requested 1 s.
        const double lineTime = (datapoints.x - 1.0) * device[kTimePerStep] * device[kFastMiniSteps] * 0.000001;
        assign(scanTime, CVector3(lineTime, lineTime, scanTime.z), kModScanTime);
    }

    const CVector3 skewOffset(FromDevice(device[kOffsetX], fs.x), FromDevice(device[kOffsetY], fs.y), 0.0);
    const CVector3 offset = FromSkewAxes(skewOffset, scanCorrRotX, scanCorrRotY);
    assign(scanOffset, CVector3(offset.x, offset.y, FromDevice(device[kOffsetZ], fs.z)), kModScanOffset);

    // Displacement for one whole point or line, in physical units with the skew undone. A step of
    // 4660 times 18 is 83880 units, about 0.49996 on an axis of 50.
    auto displacement = [&](int firstStep, int miniStepIndex) {
        const double mini = device[miniStepIndex];
        return FromSkewAxes(CVector3(FromDevice(RoundToInt(device[firstStep] * mini), fs.x),
                                     FromDevice(RoundToInt(device[firstStep + 1] * mini), fs.y),
                                     FromDevice(RoundToInt(device[firstStep + 2] * mini), fs.z)),
                            scanCorrRotX, scanCorrRotY);
    };
    const CVector3 perPoint = displacement(kFastStepX, kFastMiniSteps);
    const CVector3 perLine = displacement(kSlowStepX, kSlowMiniSteps);
    assign(scanRange,
           CVector3(TruncateToInt(datapoints.x - 1.0) * Length(perPoint),
                    TruncateToInt(datapoints.y - 1.0) * Length(perLine), scanRange.z),
           kModScanRange);

    const double angle = std::sqrt(perPoint.x * perPoint.x + perPoint.y * perPoint.y) != 0.0
        ? std::atan2(perPoint.y, perPoint.x)
        : 0.0;
    // Differences up to 0.02 radians, a little over one degree, keep the requested angle, so that
    // step rounding does not alter it.
    if (std::fabs(rotation.z - angle) > 0.02) {
        rotation.z = angle;
        Mark(kModScanRotation);
    }

    // Gains return with the device limits applied: an errorGain of 12 was sent as 8 and now reads
    // 8.
    assignLong(sampleMask, device[kSampleMask], kModSampleMask);
    assignLong(errorGain, device[kChannelGain0], kModErrorGain);
    assignLong(outGain, device[kChannelGain1], kModOutGain);
    assignLong(ch2Gain, device[kChannelGain2], kModCh2Gain);
    assignLong(autoZMode, device[kAutoZ], kModAutoZMode);
}
