// CScanGeometry: the scan field of the TipScan block and the nineteen device values that move
// the tip along a frame. ClampParameters limits what was asked for, BuildDeviceValues turns it
// into device units, and ApplyDeviceValues computes back what the electronics will really
// scan, so that the block reports the realised field.
#pragma once

#include "core/Vector3.h"
#include "platform/Types.h"

class CScanGeometry
{
public:
    // Device values, in the order the electronics take them; the device-dirty bit of each
    // has the same number.
    enum EDevice
    {
        kFastStepX, kFastStepY, kFastStepZ, kFastCount,
        kSlowStepX, kSlowStepY, kSlowStepZ, kSlowCount,
        kTimePerStep, kOffsetX, kOffsetY, kOffsetZ, kSampleMask,
        kChannelGain0, kChannelGain1, kChannelGain2, kAutoZ,
        kFastMiniSteps, kSlowMiniSteps,
        kDeviceCount
    };

    // Parameter-modified bits.
    enum EModified : UINT
    {
        kModScanRange = 1u << 0,
        kModScanOffset = 1u << 1,
        kModScanRotation = 1u << 2,
        kModScanTime = 1u << 3,
        kModDatapoints = 1u << 4,
        kModSampleMask = 1u << 5,
        kModMeasureMask = 1u << 6,
        kModErrorGain = 1u << 7,
        kModOutGain = 1u << 8,
        kModCh2Gain = 1u << 9,
        kModAutoZMode = 1u << 10,
        kModScanMode = 1u << 12,
        kModOverScanEnable = 1u << 13,
        kModOverScanSize = 1u << 14,
        kModMiniSteps = 1u << 15,
    };

    // The farthest a field may reach from the centre, in 24-bit device units.
    static constexpr int kMaxReach = 8388351;
    // The largest "Datapoints" per axis.
    static constexpr double kMaxDatapoints = 4096.0;

    // fullScale: the X, Y and Z axis signals at fraction 1.0. A component that is 0 or not
    // finite is a degenerate axis: nothing is divided by it, and its steps and offset are 0.
    void ClampParameters(const CVector3& fullScale);
    void BuildDeviceValues(const CVector3& fullScale);
    void ApplyDeviceValues(const CVector3& fullScale);

    void SetAllModified(BOOL modified) { modifiedFlags = modified ? 0xFFFFu : 0u; }
    void SetAllDirty(BOOL dirty) { dirtyFlags = dirty ? (1u << kDeviceCount) - 1u : 0u; }
    BOOL IsModified(UINT bits) const { return (modifiedFlags & bits) != 0; }
    BOOL IsDirty(int device) const { return (dirtyFlags >> device) & 1u; }

    // Parameters (physical; angles in radians: x and y slopes, z field rotation).
    CVector3 scanRange;
    CVector3 scanOffset;
    CVector3 rotation;
    CVector3 scanTime;
    CVector3 datapoints{2.0, 2.0, 0.0};
    CVector3 miniSteps{1.0, 1.0, 0.0};
    double overScanSize = 0.0;               // fraction
    double overScanFactor = 1.0;
    BOOL overScanEnabled = FALSE;
    double scanCorrRotX = 0.0;
    double scanCorrRotY = 0.0;
    int microsecondsPerByte = 270;
    long sampleMask = 2;
    long measureMask = 1;
    long errorGain = 0;                      // "ChRegErrorGain"
    long outGain = 0;                        // "ChRegOutGain"
    long ch2Gain = 0;
    long autoZMode = 0;

    int device[kDeviceCount] = {};
    UINT dirtyFlags = 0;
    UINT modifiedFlags = 0;

    // The distance of the field's farthest point from its centre along component c (0 x,
    // 1 y, 2 z), from the current step values, counts and mini-steps.
    long long Reach(int c) const;

private:
    void Mark(UINT bits) { modifiedFlags |= bits; }
    CVector3 AngleVector() const;
    CVector3 FieldHalfExtent() const;
    void FitSteps();
    void FitOffsets();
};
