// The automatic search of the operating frequency: a coarse sweep over the user's range, a fine
// sweep around its peak, and the flank of the fine peak as the new "RefFrq".
#include "control/FeedbackControl.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FrqCalState.h"
#include "control/MeassureSystem.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"

namespace
{

// EnterState indexes this table directly with the state number, so the entries must stay in the
// order of the CFrqCalState constants. A state added there needs its text at the same position
// here.
const char* const kStateTexts[] = {
    "",
    "AuotFrqCal: Idle",
    "PrepareCoarseSweep",
    "WaitEndOfCoarseSweep",
    "AnalyseCoarseSweep",
    "PrepareFineSweep",
    "WaitEndOfFineSweep",
    "AnalyseFineSweep",
    "SetNewReference",
    "PrepareAbort",
    "Aborted",
    "CleanUp",
};

// The frequency of point index of n: with fewer than two points there is no step, so every
// point is the minimum.
double PointFrequency(const CDataBuffer* buffer, int index, int n)
{
    if (n < 2)
        return buffer->GetDimMin(0);
    // The n points include both ends of the range, so there are n - 1 steps between them. With 301
    // points over 3000 Hz the step is 10 Hz, and index 150 lies 1500 Hz above the minimum.
    return buffer->GetDimMin(0) + index * buffer->GetDimRange(0) / (n - 1);
}

double SampleAmplitude(const CDataBuffer* buffer, int sample)
{
    // Sample -128 is the bottom of the amplitude range and 254 counts make up the full range. A
    // sample of -1 gives 127 / 254, which is the middle.
    return buffer->GetDimMin(2) + (sample + 128) * buffer->GetDimRange(2) / 254;
}
} // namespace

// Picks the next state from the current one and the input, while EnterState does the work of the
// state it enters. A full search runs coarse sweep, analysis, fine sweep, analysis, new reference,
// clean-up and Idle. A fine search joins at the fine sweep. Some states step on by themselves from
// within EnterState, so one call here can pass through several states; the prepare and wait states
// stay until the next input arrives.
void CFeedbackControl::StepFrqCal(int input)
{
    using S = CFrqCalState;
    switch (m_frqCal->state) {
    case S::Start: EnterState(S::Idle); break;
    case S::Idle:
        if (input == S::InputFullSearch) {
            FireEvent(EventCalRefFrqStart);
            EnterState(S::PrepareCoarseSweep);
        }
        else if (input == S::InputFineSearch) {
            FireEvent(EventCalRefFrqStart);
            // The fine search skips PrepareCoarseSweep, where the full search saves the user's
            // sweep settings and mode. They have to be saved here, before PrepareFineSweep
            // overwrites the sweep fields, because CleanUp restores from these copies.
            m_frqCal->savedStart = m_sweepStart;
            m_frqCal->savedEnd = m_sweepEnd;
            m_frqCal->savedStep = m_sweepStep;
            m_frqCal->savedMode = m_mode;
            // Without a coarse sweep there is no measured peak yet, so the fine sweep is centred
            // on the present reference frequency.
            m_frqCal->peakFrequency = m_refFrq;
            EnterState(S::PrepareFineSweep);
        }
        break;
    // Any input other than InputSweepSent ends the search. From a prepare state it goes straight
    // to Aborted, while the wait states go through PrepareAbort first, which calls Abort on the
    // device.
    case S::PrepareCoarseSweep: EnterState(input == S::InputSweepSent ? S::WaitEndOfCoarseSweep : S::Aborted); break;
    case S::WaitEndOfCoarseSweep: EnterState(input == S::InputSweepDone ? S::AnalyseCoarseSweep : S::PrepareAbort); break;
    case S::AnalyseCoarseSweep:
        // A sweep without a peak is not an abort: InputFailed goes directly to CleanUp, so the
        // aborted event is not fired. Other inputs end in Aborted.
        EnterState(input == S::InputPeakFound ? S::PrepareFineSweep : input == S::InputFailed ? S::CleanUp : S::Aborted);
        break;
    case S::PrepareFineSweep: EnterState(input == S::InputSweepSent ? S::WaitEndOfFineSweep : S::Aborted); break;
    case S::WaitEndOfFineSweep: EnterState(input == S::InputSweepDone ? S::AnalyseFineSweep : S::PrepareAbort); break;
    case S::AnalyseFineSweep:
        EnterState(input == S::InputPeakFound ? S::SetNewReference : input == S::InputFailed ? S::CleanUp : S::Aborted);
        break;
    case S::SetNewReference: EnterState(S::CleanUp); break;
    case S::PrepareAbort: EnterState(S::Aborted); break;
    case S::Aborted: EnterState(S::CleanUp); break;
    case S::CleanUp: EnterState(S::Idle); break;
    default:
        // An unknown state number is reset to Start and stepped once, which lands in Idle and
        // makes the search startable again.
        m_frqCal->state = S::Start;
        StepFrqCal(S::InputGoOn);
        break;
    }
}

// Sends the sweep settings without the clamping, read-back and notices of RunUpdateCycle.
// Parameters marked with Modify therefore stay marked until a later NotifyChangedParameters
// announces them.
void CFeedbackControl::PrepareSweepJobs()
{
    BuildDeviceValues();
    PushDeviceValues();
}

void CFeedbackControl::EnterState(int state)
{
    using S = CFrqCalState;
    Trace(kStateTexts[state]);
    // The state is stored before its action runs, because several actions call StepFrqCal
    // themselves. With the old number still in place, that nested call would take the wrong
    // transition.
    m_frqCal->state = state;
    CFrqCalState& cal = *m_frqCal;
    switch (state) {
    case S::Idle: cal.abortRequested = FALSE; break;
    case S::PrepareCoarseSweep:
        // Mode and sweep range are saved before anything below changes them, above all before the
        // switch to dynamic mode. CleanUp puts them back on every way out of the search.
        cal.savedMode = m_mode;
        cal.savedStart = m_sweepStart;
        cal.savedEnd = m_sweepEnd;
        cal.savedStep = m_sweepStep;
        Modify(ParamSweepStartFrq);
        Modify(ParamSweepEndFrq);
        Modify(ParamSweepStepFrq);
        m_driveFrac = m_mode == CMeassureSystem::ModeForceModulation ? m_defaultForceModRefAmp : m_defaultDynRefAmp;
        Modify(ParamRefAmplitude);
        // BuildDeviceValues marks only words that differ from the previous ones. Marking the drive
        // by hand gets it written even when the default amplitude gives the same word.
        MakeDirty(DevDriveAmp);
        m_frqCalPending = TRUE;
        cal.curStart = m_sweepStart;
        cal.curEnd = m_sweepEnd;
        cal.curStep = m_sweepStep;
        PrepareSweepJobs();
        if (!IsDynamicMode() && m_system)
            SetSystemMode(CMeassureSystem::ModeDynamic);
        if (m_device) {
            m_device->WriteAttribute(DeviceCode::kRetract, -32765, 10000, 0);
            // The sweep command comes last, after PrepareSweepJobs has handed the start, step and
            // count words to the device link.
            m_device->SendCommand(DeviceCode::kDoNCOSweep, CStringValue(), 0, -1);
        }
        break;
    case S::WaitEndOfCoarseSweep: FireEvent(EventCalRefFrqCoarseStart); break;
    case S::AnalyseCoarseSweep:
    case S::AnalyseFineSweep: AnalyseSweep(); break;
    case S::PrepareFineSweep:
        // The fine sweep covers 1500 Hz on either side of the peak in 10 Hz steps. A peak at 70000
        // Hz gives 68500 to 71500 Hz, which BuildDeviceValues turns into 3000 / 10 + 1 = 301
        // points.
        m_sweepStart = cal.peakFrequency - 1500.0;
        m_sweepEnd = cal.peakFrequency + 1500.0;
        m_sweepStep = 10.0;
        cal.curStart = m_sweepStart;
        cal.curEnd = m_sweepEnd;
        cal.curStep = m_sweepStep;
        Modify(ParamSweepStartFrq);
        Modify(ParamSweepEndFrq);
        Modify(ParamSweepStepFrq);
        PrepareSweepJobs();
        if (m_device) {
            m_device->WriteAttribute(DeviceCode::kRetract, -32765, 10000, 0);
            m_device->SendCommand(DeviceCode::kDoNCOSweep, CStringValue(), 0, -1);
        }
        break;
    case S::WaitEndOfFineSweep: FireEvent(EventCalRefFrqFineStart); break;
    case S::SetNewReference: {
        CDataBuffer* buffer = m_sweepData ? m_sweepData->GetBuffer(0, 0) : nullptr;
        // The index goes both ways: FindFlank starts its search at the peak that AnalyseSweep
        // stored from the fine sweep and returns the position of the flank in the same variable.
        WORD index = cal.peakIndex;
        double frequency = 0.0;
        double amplitude = 0.0;
        if (FindFlank(buffer, 0, &index, &frequency, &amplitude)) {
            cal.peakIndex = index;
            m_refFrq = frequency;
            Modify(ParamRefFrq);
            // The full cycle clamps the new frequency, sends it and announces it. It runs while
            // the fine sweep range is still set; the user's range returns in CleanUp, which the
            // next step enters.
            RunUpdateCycle();
            FireEvent(EventCalRefFrqPeakFound);
            StepFrqCal(S::InputGoOn);
        }
        else {
            FireEvent(EventCalRefFrqPeakNotFound);
            StepFrqCal(S::InputFailed);
        }
        break;
    }
    case S::PrepareAbort:
        cal.abortRequested = TRUE;
        if (m_device)
            m_device->Abort();
        break;
    case S::Aborted:
        FireEvent(EventCalRefFrqAborted);
        cal.abortRequested = FALSE;
        break;
    case S::CleanUp:
        FireEvent(EventCalRefFrqEnd);
        m_sweepStart = cal.savedStart;
        m_sweepEnd = cal.savedEnd;
        m_sweepStep = cal.savedStep;
        Modify(ParamSweepStartFrq);
        Modify(ParamSweepEndFrq);
        Modify(ParamSweepStepFrq);
        // The system's own mode is compared, not m_mode, and it is switched only if it differs
        // from the saved one.
        if (m_system && SystemLong(CMeassureSystem::ParamSPMMode) != cal.savedMode)
            SetSystemMode(cal.savedMode);
        PrepareSweepJobs();
        // Clean-up needs no outside input, so it steps on to Idle itself, after the user's sweep
        // range has been sent again.
        StepFrqCal(S::InputGoOn);
        break;
    default: break;
    }
}

// Serves both the coarse and the fine sweep. The frequency it stores centres the fine sweep, and
// the index it stores is where FindFlank starts. The next step comes last, because it may prepare
// a new sweep and overwrite the settings this analysis belongs to.
void CFeedbackControl::AnalyseSweep()
{
    CDataBuffer* buffer = m_sweepData ? m_sweepData->GetBuffer(0, 0) : nullptr;
    WORD index = 0;
    double frequency = 0.0;
    double amplitude = 0.0;
    if (!FindPeak(buffer, 0, &index, &frequency, &amplitude)) {
        FireEvent(EventCalRefFrqPeakNotFound);
        StepFrqCal(CFrqCalState::InputFailed);
        return;
    }
    m_frqCal->peakIndex = index;
    m_frqCal->peakFrequency = frequency;
    CString text;
    CString unit;
    // m_sweepData needs no null check here: without it the buffer is null and FindPeak has already
    // failed.
    m_sweepData->SelectGroup("Bodeplot");
    text.Format("%.6gHz", frequency);
    m_sweepData->SetInfo("FrqPeak", text, -1);
    text.Format("%.3g%s", m_refAmplitude, GetUnit(unit, ParamRefAmplitude, 0).GetString());
    m_sweepData->SetInfo("DriveAmp", text, -1);
    if (m_mode == CMeassureSystem::ModePhaseContrast) {
        text.Format("%.3g%s", m_refPhase, GetUnit(unit, ParamRefPhase, 0).GetString());
        m_sweepData->SetInfo("RefPhase", text, -1);
    }
    if (auto* measure = dynamic_cast<CMeassureSystem*>(m_system))
        measure->WriteGlobalInfo(m_sweepData);
    if (m_calRefPlotGraph)
        ShowCalibrationPlot();
    StepFrqCal(CFrqCalState::InputPeakFound);
}

BOOL CFeedbackControl::FindPeak(CDataBuffer* buffer, int line, WORD* index, double* frequency, double* amplitude)
{
    if (!buffer || line < 0 || line > 0xFFFF)
        return FALSE;
    const signed char* samples = buffer->GetLine(static_cast<WORD>(line));
    const int n = buffer->GetPoints();
    if (!samples || n == 0)
        return FALSE;
    int maximum = -128;
    int peak = -1;
    for (int i = 0; i < n; ++i) {
        // The strict comparison keeps the first of several equal maxima. A line made up only of
        // -128 never passes it, so peak stays -1 and the search reports no peak.
        if (samples[i] > maximum) {
            maximum = samples[i];
            peak = i;
        }
    }
    if (peak < 0)
        return FALSE;
    *index = static_cast<WORD>(peak);
    *frequency = PointFrequency(buffer, peak, n);
    *amplitude = SampleAmplitude(buffer, maximum);
    return TRUE;
}

BOOL CFeedbackControl::FindFlank(CDataBuffer* buffer, int line, WORD* index, double* frequency, double* amplitude)
{
    if (!buffer || line < 0 || line > 0xFFFF)
        return FALSE;
    const signed char* samples = buffer->GetLine(static_cast<WORD>(line));
    const int n = buffer->GetPoints();
    // The caller passes the peak position in index. It is a WORD and cannot be negative, so only
    // the upper end is checked below, and it is overwritten only when a flank is found.
    const int start = *index;
    if (!samples || start >= n)
        return FALSE;
    // m_peakReduce is the drop from the peak in percent of the raw sample. A peak sample of 100
    // with 25 percent gives a threshold of 75. With 0 percent the start point itself passes the
    // test, so the peak is the result.
    int threshold = TruncateToInt((1 - m_peakReduce * 0.01) * samples[start]);
    ClampInt(threshold, -128, 127);
    int flank = -1;
    // The search walks away from the peak, to higher frequencies for the upper side and to lower
    // ones otherwise, and stops at the first sample at or below the threshold. If the end of the
    // line comes first, the result is FALSE.
    if (m_peakUpperSide) {
        for (int j = start; j < n && flank < 0; ++j) {
            if (samples[j] <= threshold)
                flank = j;
        }
    }
    else {
        for (int j = start; j >= 0 && flank < 0; --j) {
            if (samples[j] <= threshold)
                flank = j;
        }
    }
    if (flank < 0)
        return FALSE;
    *index = static_cast<WORD>(flank);
    *frequency = PointFrequency(buffer, flank, n);
    *amplitude = SampleAmplitude(buffer, threshold);
    return TRUE;
}
