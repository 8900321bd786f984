// CFrqCalState: the record of the automatic operating-frequency search of the FeedbackControl
// block, owned by the block and read by its panel and dialogs while a search runs.
#pragma once

#include "platform/Types.h"

struct CFrqCalState
{
    enum : int
    {
        Start = 0,
        Idle = 1,
        PrepareCoarseSweep = 2,
        WaitEndOfCoarseSweep = 3,
        AnalyseCoarseSweep = 4,
        PrepareFineSweep = 5,
        WaitEndOfFineSweep = 6,
        AnalyseFineSweep = 7,
        SetNewReference = 8,
        PrepareAbort = 9,
        Aborted = 10,
        CleanUp = 11,
    };

    // Inputs of a step.
    enum : int
    {
        InputGoOn = 0,
        InputAbort = 1,
        InputFullSearch = 2,
        InputFineSearch = 3,
        InputSweepSent = 4,
        InputSweepDone = 5,
        InputPeakFound = 6,
        InputFailed = 7,
    };

    int state = Start;
    BOOL abortRequested = FALSE;
    WORD peakIndex = 0;
    double peakFrequency = 0.0;     // Hz
    double currentFrequency = 0.0;  // Hz, last reported during a sweep
    double curStart = 0.0;          // the sweep that runs, Hz
    double curEnd = 0.0;
    double curStep = 0.0;
    double savedStart = 0.0;        // the user's sweep, restored at the end
    double savedEnd = 0.0;
    double savedStep = 0.0;
    int savedMode = 0;              // MeassureSystem's "SPMMode" at the start
};
