// The parameter ids of the Spectroscopy block: what code that sets and reads its parameters by
// id needs (the spectroscopy tools place the points through them) without the block's class,
// which includes them.
#pragma once

#include "control/FieldRange.h"

struct CSpectroscopyParams
{
    enum : int
    {
        ParamSpecPosFrom = 1,
        ParamSpecPosTo = 2,
        ParamOutputType = 3,
        ParamAverages = 4,
        ParamModTime = 5,
        ParamModFrom = 6,
        ParamModTo = 7,
        ParamModRelValue = 8,
        ParamSpecPoints = 9,
        ParamSamples = 10,
        ParamSampleMask = 11,
        ParamCh2Gain = 12,
        ParamCh0Gain = 13,
        ParamCh0Offset = 14,
        ParamDataSet = 15,
        ParamAbortMode = 16,
    };

    // The Spectroscopy panel's Time/Mod. field (seconds): a parameter file's "ModTime" is held
    // to it.
    static constexpr CFieldRange kModTimeRange{0.0, 1024.0};
};
