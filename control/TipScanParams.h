// The parameter ids of the TipScan block: what code that sets and reads its parameters by id
// needs (the steering tools move the scan field through them) without the block's class, which
// includes them.
#pragma once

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
};
