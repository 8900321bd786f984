// The parameter ids of the TipScan block: what code that sets and reads its parameters by id
// needs (the steering tools move the scan field through them) without the block's class, which
// includes them.
#pragma once

#include "control/FieldRange.h"

struct CTipScanParams
{
    enum : int
    {
        ParamScanRange = 1,
        ParamScanOffset = 2,
        ParamScanRotation = 3,
        ParamScanTime = 4,
        ParamDatapoints = 5,
        ParamDataSet = 6,
        ParamSampleMask = 7,
        ParamChRegOutGain = 8,
        ParamChRegErrorGain = 9,
        ParamCh2Gain = 10,
        ParamAutoZMode = 11,
        ParamMeasureMask = 12,
        ParamScanMode = 13,
        ParamOverScanEnable = 14,
        ParamOverScanSize = 15,
    };

    // The Scan panel's Time/Line and Samples fields (seconds per line, points per line): the
    // x and y of "ScanTime" and "Datapoints" from a parameter file are held to them.
    static constexpr CFieldRange kScanTimeRange{0.0, 10.0};
    static constexpr CFieldRange kDatapointsRange{4.0, 1024.0};
};
