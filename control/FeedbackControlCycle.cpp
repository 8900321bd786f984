// The update cycle of the FeedbackControl block: parameters to device values and back, the
// writes to the electronics, the 1003 notices, the amplitude regulation and the value replies.
#include "control/FeedbackControl.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FrqCalState.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/NumericHelpers.h"

#include <cmath>

namespace
{
// The largest frequency word, one less than the 2^30 steps that stand for 6 MHz.
constexpr int kMaxWord = 1073741823;

// Frequency in Hz to the electronics' frequency word and back (2^30 steps of 6 MHz).
int FrequencyWord(double hz)
{
    // 750000 Hz is one eighth of 6 MHz and gives the word 134217728. One step is about 0.0056 Hz,
    // so a frequency converted to a word and back can differ slightly from what was entered.
    return RoundToInt(hz * 1073741824.0 / 6000000.0);
}
double WordFrequency(int word)
{
    return word * 6000000.0 / 1073741824.0;
}

int Limited(int value, int lo, int hi)
{
    // ClampInt changes its argument in place. Working on the by-value copy lets callers limit the
    // result of an expression.
    ClampInt(value, lo, hi);
    return value;
}

// Stores value into target and reports whether it changed (compared exactly).
bool Take(double& target, double value)
{
    if (target == value)
        return false;
    target = value;
    return true;
}

// The first eight text bytes as a hexadecimal word; FALSE when fewer than eight hex digits.
BOOL HexWord(const char* text, int length, DWORD& word)
{
    if (length < 8)
        return FALSE;
    DWORD value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return FALSE;
        // Each digit shifts the earlier ones up by four bits, so eight digits fill the 32 bits
        // exactly. The text "08000000" gives 134217728, the word for 750000 Hz. Bytes after the
        // eighth are ignored.
        value = (value << 4) | static_cast<DWORD>(digit);
    }
    word = value;
    return TRUE;
}

// A short decimal text (below 9 bytes; empty is 0) read within its length.
BOOL ShortDecimal(const char* text, int length, int& value)
{
    // The length limit leaves at most eight digits, so the result fits an int.
    if (length >= 9)
        return FALSE;
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long number = 0;
    // Reading stops at the first character that is not a digit and still succeeds: "-12x" gives
    // -12, and a text without digits gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10 + (text[i] - '0');
    value = static_cast<int>(negative ? -number : number);
    return TRUE;
}

// A write that goes to the head of the queue, ahead of what waits. An older write of the same
// attribute still waiting would go out after it and leave the electronics with the old value:
// that one is cancelled (it goes out as the empty command).
void WriteAtHead(CDeviceLink& link, BYTE code, LONG value)
{
    link.CancelQueued(code);
    link.WriteAttribute(code, value, 0, 0);
}
} // namespace

void CFeedbackControl::SetAllModified(BOOL modified)
{
    // Marks bits 1 to 24 except the one for the sweep data. Each parameter id is its own bit
    // number in this mask.
    m_modified = modified ? 0x01FFFFFEu & ~(1u << ParamSweepData) : 0u;
}

void CFeedbackControl::SetAllDirty(BOOL dirty)
{
    // One bit for each entry of m_dev, with the same index. PushDeviceValues writes the marked
    // entries and then clears them all.
    m_dirty = dirty ? (1u << DevCount) - 1u : 0u;
}

// The order matters. Clamping comes first, so that device words are built from valid parameters.
// The words are then read back, so that the parameters show what the electronics can really hold.
// The notices come last, because they clear the modified flags that the earlier steps set.
void CFeedbackControl::RunUpdateCycle()
{
    ClampParameters();
    BuildDeviceValues();
    ApplyDeviceValues();
    PushDeviceValues();
    NotifyChangedParameters();
}

BOOL CFeedbackControl::HasForceConversion() const
{
    if (!m_calibration)
        return FALSE;
    // A spring constant of 0 or below (a registry override may give one) converts nothing.
    const double k = m_calibration->GetLeverSpringConst();
    return std::isfinite(k) && k > 0.0;
}

// The one place that ties a mode to its set point. ModeSetPoint and ModeFraction both select
// through it, so the value and its fraction belong to the same quantity.
int CFeedbackControl::ModeSetPointId() const
{
    switch (m_mode) {
    case CMeassureSystem::ModeStatic:
    case CMeassureSystem::ModeForceModulation: return ParamSetPointForce;
    case CMeassureSystem::ModeDynamic:
    case CMeassureSystem::ModePhaseContrast: return ParamSetPointAmp;
    case CMeassureSystem::ModeConstPhase: return ParamSetPointPhase;
    default: return ParamSetPointDC;
    }
}

double& CFeedbackControl::ModeSetPoint()
{
    switch (ModeSetPointId()) {
    case ParamSetPointForce: return m_spForce;
    case ParamSetPointAmp: return m_spAmp;
    case ParamSetPointPhase: return m_spPhase;
    default: return m_spDC;
    }
}

double& CFeedbackControl::ModeFraction()
{
    switch (ModeSetPointId()) {
    case ParamSetPointForce: return m_fracForce;
    case ParamSetPointAmp: return m_fracAmp;
    case ParamSetPointPhase: return m_fracPhase;
    default: return m_fracDC;
    }
}

// Turns changed set points from user units into the fractions the device words are built from;
// ComputeSetPointValues goes the other way. The factors of each pair must match: 0.001 here
// against 1000 there for the force, 0.01 against 100 for the amplitude, so 60 percent is a
// fraction of 0.6.
void CFeedbackControl::ComputeSetPointFractions()
{
    if (IsModified(ParamSetPointDC))
        m_fracDC = DcSignal().ToFraction(m_spDC);
    // Without a usable spring constant the force fraction keeps its last value, which also avoids
    // a division by 0.
    if (IsModified(ParamSetPointForce) && HasForceConversion())
        m_fracForce = DcSignal().ToFraction(m_spForce / m_calibration->GetLeverSpringConst()) * 0.001;
    if (IsModified(ParamSetPointAmp)) {
        ClampDouble(m_spAmp, 15.0, 100.0);
        m_fracAmp = m_spAmp * 0.01;
    }
    if (IsModified(ParamSetPointPhase))
        m_fracPhase = m_in5.ToFraction(m_spPhase);
    m_activeFrac = ModeFraction();
    if (Take(m_setPoint, ModeSetPoint()))
        Modify(ParamSetPoint);
}

void CFeedbackControl::ComputeSetPointValues()
{
    // A change of the common set point recalculates all four individual ones, so that each is
    // refreshed from its fraction and announced.
    if (IsModified(ParamSetPoint)) {
        for (int id : {ParamSetPointForce, ParamSetPointDC, ParamSetPointAmp, ParamSetPointPhase})
            Modify(id);
    }
    if (IsModified(ParamSetPointDC))
        m_spDC = DcSignal().FromFraction(m_fracDC);
    if (IsModified(ParamSetPointForce) && HasForceConversion())
        m_spForce = DcSignal().FromFraction(m_fracForce) * m_calibration->GetLeverSpringConst() * 1000;
    if (IsModified(ParamSetPointAmp))
        m_spAmp = m_fracAmp * 100;
    if (IsModified(ParamSetPointPhase))
        m_spPhase = m_in5.FromFraction(m_fracPhase);
    // The common set point mirrors the one of the current mode. It is marked only on a real
    // change, and NotifyChangedParameters calls this method before announcing it.
    if (Take(m_setPoint, ModeSetPoint()))
        Modify(ParamSetPoint);
}

void CFeedbackControl::ClampParameters()
{
    // Without a system the output counts as 0, which is treated as not negative in the sign checks
    // below.
    double a = 0.0;
    if (m_system) {
        CFxValue aout(0.0);
        m_system->GetValue(aout, CMeassureSystem::ParamAOut0);
        a = m_out4.ToFraction(aout.GetDouble());
    }
    double f = m_activeFrac;
    const bool fNegative = f < 0;
    const bool aNegative = a < 0;
    // Check 1 wants the set point to have the same sign as the output, check 2 the opposite sign.
    // A mismatch flips the sign and keeps the size.
    if (m_setPointCheck == 1 && fNegative != aNegative)
        f = -f;
    else if (m_setPointCheck == 2 && fNegative == aNegative)
        f = -f;
    // Correction 2 keeps the sum of output and set point within -1 to 1, correction 1 their
    // difference. With an output of 0.7 and a set point of 0.5 the sum is 1.2, so correction 2
    // lowers the set point to 0.3.
    if (m_ch0Corr == 2) {
        if (a + f > 1)
            f = 1 - a;
        if (a + f < -1)
            f = -1 - a;
    }
    else if (m_ch0Corr == 1) {
        if (f - a > 1)
            f = a + 1;
        if (f - a < -1)
            f = a - 1;
    }
    if (f != m_activeFrac) {
        m_activeFrac = f;
        Modify(ParamSetPoint);
    }

    const auto limit = [this](double& value, double lo, double hi, int id) {
        if (!ClampDouble(value, lo, hi))
            Modify(id);
    };
    limit(m_refFrq, 1.0, 750000.0, ParamRefFrq);
    // Step, start and end are limited in this order because each bound uses the value before it. A
    // step of 5000 Hz limits the start to 745000 Hz, so start plus step never exceeds the upper
    // bound of the end.
    limit(m_sweepStep, 0.1, 5000.0, ParamSweepStepFrq);
    limit(m_sweepStart, 0.1, 750000.0 - m_sweepStep, ParamSweepStartFrq);
    limit(m_sweepEnd, m_sweepStart + m_sweepStep, 750000.0, ParamSweepEndFrq);
    limit(m_driveFrac, 0.0, 1.0, ParamRefAmplitude);
    limit(m_refPhase, 0.0, 360.0, ParamRefPhase);
    limit(m_dynamicAmpFrac, 0.0, 1.0, ParamDynamicAmp);
    limit(m_peakReduce, 0.0, 100.0, ParamFrqPeakReduce);
    limit(m_forceModFrq, 1.0, 750000.0, ParamForceModFrq);
    limit(m_forceModAmpFrac, 0.0, 1.0, ParamForceModAmp);
}

void CFeedbackControl::BuildDeviceValues()
{
    // The old words are kept for the comparison at the end, which marks only changed words for
    // writing. Marks set earlier with MakeDirty stay in place.
    const std::array<int, DevCount> previous = m_dev;
    const double f = m_activeFrac;

    int polarity;
    switch (m_mode) {
    case CMeassureSystem::ModeStm: polarity = f < 0 ? 1 : 0; break;
    case CMeassureSystem::ModeStatic:
    case CMeassureSystem::ModeForceModulation: polarity = 0; break;
    case CMeassureSystem::ModeDynamic:
    case CMeassureSystem::ModePhaseContrast:
    case CMeassureSystem::ModeConstPhase: polarity = 1; break;
    // In the remaining modes the sign of the active fraction decides bit 0, and m_ctrlInPol
    // selects which sign sets it. Bit 1 is independent of this and comes from the z axis polarity.
    default: polarity = (m_ctrlInPol == 0 ? f < 0 : f >= 0) ? 1 : 0; break;
    }
    if (m_zAxisPol == 1)
        polarity |= 2;
    m_dev[DevPolMask] = polarity;
    m_dev[DevInputCorr] = m_ch0Corr;
    m_dev[DevIGain] = Limited(m_iGain, 0, 16);
    m_dev[DevPGain] = Limited(m_pGain, 0, 16);

    switch (m_mode) {
    case CMeassureSystem::ModeStatic:
    case CMeassureSystem::ModeForceModulation: m_dev[DevSetPoint] = Limited(RoundToInt(m_fracForce * 32767), -32768, 32767); break;
    case CMeassureSystem::ModeDynamic:
    case CMeassureSystem::ModePhaseContrast:
        // In these modes the set point is a share of the measured amplitude: a reading of 20000
        // and a fraction of 0.6 give 12000. Without a valid reading, or while the drive is still
        // being regulated, the previous word stays.
        if (m_sensorAmpValid && m_regState != Regulating)
            m_dev[DevSetPoint] = Limited(RoundToInt(m_sensorAmp * m_fracAmp), -32768, 32767);
        break;
    case CMeassureSystem::ModeConstPhase: m_dev[DevSetPoint] = Limited(RoundToInt(m_fracPhase * 32767), -32768, 32767); break;
    default: m_dev[DevSetPoint] = Limited(RoundToInt(m_fracDC * 32767), -32768, 32767); break;
    }
    // The feedback mode is coded in two words: 0 gives neither hold nor zero, 1 gives hold only,
    // and other values give both. ApplyDeviceValues decodes them in the same way.
    m_dev[DevHold] = m_feedbackMode == 0 ? 0 : 1;
    m_dev[DevZero] = (m_feedbackMode != 0 && m_feedbackMode != 1) ? 1 : 0;
    m_dev[DevRefFrq] = Limited(FrequencyWord(m_mode == CMeassureSystem::ModeForceModulation ? m_forceModFrq : m_refFrq), 1, kMaxWord);
    m_dev[DevSweepStart] = Limited(FrequencyWord(m_sweepStart), 1, kMaxWord);
    // A sweep has one point more than it has steps.
    const int count = RoundToInt((m_sweepEnd - m_sweepStart) / m_sweepStep) + 1;
    m_dev[DevSweepCount] = Limited(count, 1, 1000);
    // When the count had to be limited, the step is recalculated so that the sweep still covers
    // the whole range. 20000 Hz in 10 Hz steps would need 2001 points; with 1000 points the step
    // becomes 20000 / 999, about 20.02 Hz. The test for more than one point prevents a division by
    // 0.
    if (m_dev[DevSweepCount] != count && m_dev[DevSweepCount] > 1) {
        m_sweepStep = (m_sweepEnd - m_sweepStart) / (m_dev[DevSweepCount] - 1);
        Modify(ParamSweepStepFrq);
    }
    // Built only after the count, because the lines above may have changed the step.
    m_dev[DevSweepStep] = Limited(FrequencyWord(m_sweepStep), 1, kMaxWord);
    switch (m_mode) {
    case CMeassureSystem::ModeForceModulation: m_dev[DevDriveAmp] = Limited(RoundToInt(m_forceModAmpFrac * 4095), 0, 4095); break;
    case CMeassureSystem::ModeUserDefined:
    case CMeassureSystem::ModeDynamic:
    case CMeassureSystem::ModePhaseContrast:
    case CMeassureSystem::ModeConstPhase: m_dev[DevDriveAmp] = Limited(RoundToInt(m_driveFrac * 4095), 0, 4095); break;
    default: m_dev[DevDriveAmp] = 0; break;
    }
    // 360 degrees correspond to 4095, so 90 degrees give 1023.75 and are rounded to 1024. Read
    // back, that is about 90.02 degrees.
    m_dev[DevRefPhase] = Limited(RoundToInt(m_refPhase * 4095 / 360), 0, 4095);

    for (int i = 0; i < DevCount; ++i) {
        if (m_dev[static_cast<size_t>(i)] != previous[static_cast<size_t>(i)])
            MakeDirty(i);
    }
}

// Replaces the parameters by what the device words really stand for, after limiting and rounding.
// What changes is marked, so the user is told the effective value and not the one entered.
void CFeedbackControl::ApplyDeviceValues()
{
    if (m_iGain != m_dev[DevIGain]) {
        m_iGain = m_dev[DevIGain];
        Modify(ParamIGain);
    }
    if (m_pGain != m_dev[DevPGain]) {
        m_pGain = m_dev[DevPGain];
        Modify(ParamPGain);
    }

    const double setPoint = m_dev[DevSetPoint];
    // Stays null when the dynamic modes have no usable amplitude. The active fraction is then left
    // alone.
    double* fraction = nullptr;
    switch (m_mode) {
    case CMeassureSystem::ModeStatic:
    case CMeassureSystem::ModeForceModulation: m_fracForce = setPoint / 32767; fraction = &m_fracForce; break;
    case CMeassureSystem::ModeConstPhase: m_fracPhase = setPoint / 32767; fraction = &m_fracPhase; break;
    case CMeassureSystem::ModeDynamic:
    case CMeassureSystem::ModePhaseContrast:
        // A valid amplitude of 0 (the drive is off) leaves the fraction as it was.
        if (m_sensorAmpValid && m_regState != Regulating && m_sensorAmp != 0) {
            m_fracAmp = setPoint / m_sensorAmp;
            fraction = &m_fracAmp;
        }
        break;
    default: m_fracDC = setPoint / 32767; fraction = &m_fracDC; break;
    }
    if (fraction && Take(m_activeFrac, *fraction))
        Modify(ParamSetPoint);

    const LONG loopMode = m_dev[DevZero] == 1 ? 2 : m_dev[DevHold] == 1 ? 1 : 0;
    if (loopMode != m_feedbackMode) {
        m_feedbackMode = loopMode;
        Modify(ParamFeedbackMode);
    }
    if (m_mode == CMeassureSystem::ModeForceModulation) {
        if (Take(m_forceModFrq, WordFrequency(m_dev[DevRefFrq])))
            Modify(ParamForceModFrq);
    }
    else if (Take(m_refFrq, WordFrequency(m_dev[DevRefFrq]))) {
        Modify(ParamRefFrq);
    }
    if (Take(m_sweepStart, WordFrequency(m_dev[DevSweepStart])))
        Modify(ParamSweepStartFrq);
    if (Take(m_sweepStep, WordFrequency(m_dev[DevSweepStep])))
        Modify(ParamSweepStepFrq);
    // The end follows from start, count and step, so it falls on the last point really swept. A
    // range of 1000 to 1024 Hz in 10 Hz steps has three points and ends near 1020 Hz.
    if (Take(m_sweepEnd, m_sweepStart + (m_dev[DevSweepCount] - 1) * m_sweepStep))
        Modify(ParamSweepEndFrq);
    // The drive word is read back only into the fraction that belongs to the mode. In modes where
    // BuildDeviceValues sets the word to 0, a read-back would wipe the user's stored drive.
    if (IsDynamicMode()) {
        if (Take(m_driveFrac, m_dev[DevDriveAmp] / 4095.0))
            Modify(ParamRefAmplitude);
    }
    else if (m_mode == CMeassureSystem::ModeForceModulation) {
        if (Take(m_forceModAmpFrac, m_dev[DevDriveAmp] / 4095.0))
            Modify(ParamForceModAmp);
    }
    if (Take(m_refPhase, m_dev[DevRefPhase] * 360.0 / 4095.0))
        Modify(ParamRefPhase);
}

void CFeedbackControl::PushDeviceValues()
{
    // Returning here leaves the dirty marks set, so the values go out with a later call once the
    // connection is ready.
    if (!IsNetReady())
        return;
    bool driveOrFrequency = false;
    if (m_device) {
        CDeviceLink& link = *m_device;
        if (IsDirty(DevPolMask))
            link.WriteAttribute(DeviceCode::kRegPolMask, m_dev[DevPolMask], 0, -1);
        if (IsDirty(DevInputCorr))
            link.WriteAttribute(DeviceCode::kRegInputCorr, m_dev[DevInputCorr], 0, -1);
        if (IsDirty(DevIGain))
            link.WriteAttribute(DeviceCode::kRegIGain, m_dev[DevIGain], 0, -1);
        if (IsDirty(DevPGain))
            link.WriteAttribute(DeviceCode::kRegPGain, m_dev[DevPGain], 0, -1);
        if (IsDirty(DevSetPoint))
            WriteAtHead(link, DeviceCode::kRegSetPoint, m_dev[DevSetPoint]);
        if (IsDirty(DevZero))
            link.WriteAttribute(DeviceCode::kRegZero, m_dev[DevZero], 0, -1);
        if (IsDirty(DevHold))
            link.WriteAttribute(DeviceCode::kRegHold, m_dev[DevHold], 0, -1);
        if (IsDirty(DevRefPhase))
            link.WriteAttribute(DeviceCode::kSFMRefPhase, m_dev[DevRefPhase], 0, -1);
        if (IsDirty(DevDriveAmp)) {
            // Each drive write uses up one of the six rounds set at the start of a regulation. The
            // write that finds the counter at 0 changes the state to RegulationFinishing, so the
            // next sensor reading ends the regulation and does not correct the drive again.
            if (m_regCounter > 0)
                --m_regCounter;
            else
                m_regState = RegulationFinishing;
            WriteAtHead(link, DeviceCode::kSFMRefAmplitude, m_dev[DevDriveAmp]);
            if (m_regCounter <= 0)
                link.WriteAttribute(DeviceCode::kRetract, 32765, 10000, 1);
            driveOrFrequency = true;
        }
        if (IsDirty(DevRefFrq)) {
            link.WriteAttribute4(DeviceCode::kSFMRefFrq, static_cast<DWORD>(m_dev[DevRefFrq]), 0, -1);
            // A new reference frequency starts the amplitude regulation over with six rounds. This
            // block stands after the drive block, so when both words are dirty the restart wins
            // over the countdown.
            m_regState = Regulating;
            m_regCounter = 6;
            driveOrFrequency = true;
        }
        if (IsDirty(DevSweepStart))
            link.WriteAttribute4(DeviceCode::kSFMNCOStartFrq, static_cast<DWORD>(m_dev[DevSweepStart]), 0, -1);
        if (IsDirty(DevSweepStep))
            link.WriteAttribute4(DeviceCode::kSFMNCOStepFrq, static_cast<DWORD>(m_dev[DevSweepStep]), 0, -1);
        if (IsDirty(DevSweepCount))
            link.WriteAttribute(DeviceCode::kSFMNCORepeat, m_dev[DevSweepCount], 0, -1);
    }
    // This stands outside the device block, so the sweep data follows the new range even when
    // there is no device link.
    if (IsDirty(DevSweepStart) || IsDirty(DevSweepStep) || IsDirty(DevSweepCount))
        ConfigureSweepData();
    if (m_device && driveOrFrequency && IsDynamicMode()) {
        m_device->WriteAttribute(DeviceCode::kRetract, -32765, 10000, 1);
        // The answer to this read arrives in OnValueReply, which corrects the drive and runs the
        // update cycle, and that comes back here. This closes the regulation loop.
        m_device->ReadAttribute(DeviceCode::kRegSensorValue, 10000, 2);
    }
    if (IsDirty(DevHold) || IsDirty(DevZero))
        FireEvent(m_dev[DevHold] == 0 && m_dev[DevZero] == 0 ? EventFeedbackStarted : EventFeedbackStopped);
    SetAllDirty(FALSE);
}

void CFeedbackControl::NotifyChangedParameters()
{
    const auto announce = [this](int id) {
        if (IsModified(id))
            NotifyValue(id);
    };
    announce(ParamIGain);
    announce(ParamPGain);
    // Runs before the set points are announced, because it calculates their user values and may
    // mark the common set point as well.
    ComputeSetPointValues();
    for (int id : {ParamSetPoint, ParamSetPointDC, ParamSetPointForce, ParamSetPointAmp, ParamSetPointPhase,
                   ParamFeedbackMode, ParamRefFrq})
        announce(id);
    if (IsModified(ParamRefAmplitude)) {
        // The value in user units is derived from the fraction only here, just before the notice,
        // so it includes any clamping or rounding done earlier in the cycle.
        m_refAmplitude = m_out8.FromFraction(m_driveFrac);
        NotifyValue(ParamRefAmplitude);
    }
    // Relies on the parameter ids from ParamRefPhase to ParamAutoCalPhase being consecutive. An id
    // inserted between them is announced here too.
    for (int id = ParamRefPhase; id <= ParamAutoCalPhase; ++id)
        announce(id);
    if (IsModified(ParamDynamicAmp)) {
        m_dynamicAmp = m_in4.FromFraction(m_dynamicAmpFrac);
        if (m_device) {
            // A new target amplitude restarts the regulation. In the dynamic modes the sensor read
            // below provides the first reading; after that the loop keeps itself going through
            // PushDeviceValues.
            m_regState = Regulating;
            m_regCounter = 6;
            if (IsDynamicMode()) {
                m_device->WriteAttribute(DeviceCode::kRetract, -32765, 10000, 0);
                m_device->ReadAttribute(DeviceCode::kRegSensorValue, 10000, 1);
            }
        }
        NotifyValue(ParamDynamicAmp);
    }
    announce(ParamCalRefPlotGraph);
    announce(ParamForceModFrq);
    if (IsModified(ParamForceModAmp)) {
        m_forceModAmp = m_out8.FromFraction(m_forceModAmpFrac);
        NotifyValue(ParamForceModAmp);
    }
    if (IsModified(ParamForceModCh2Signal)) {
        // The mark is cleared before the mode is set again. Should that call lead back into this
        // method, the branch is not taken a second time.
        m_modified &= ~(1u << ParamForceModCh2Signal);
        if (m_mode == CMeassureSystem::ModeForceModulation && m_system)
            SetSystemMode(CMeassureSystem::ModeForceModulation);
        NotifyValue(ParamForceModCh2Signal);
    }
    SetAllModified(FALSE);
}

void CFeedbackControl::OnValueReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    const int length = reply.length;
    // The first byte of a reply is the attribute code and the rest is its value as text. Both
    // readers get the remaining length, so they stay within the reply.
    const char* payload = reply.Text();
    if (length < 1 || !payload)
        return;
    const BYTE code = static_cast<BYTE>(payload[0]);
    const char* text = payload + 1;
    const int textLength = length - 1;
    DWORD word = 0;
    int value = 0;
    switch (code) {
    case DeviceCode::kSFMRefFrq:
        if (HexWord(text, textLength, word)) {
            m_refFrq = WordFrequency(static_cast<int>(word));
            Modify(ParamRefFrq);
            // Only the notices run, not the whole cycle: the value came from the electronics and
            // is not written back from here.
            NotifyChangedParameters();
        }
        break;
    case DeviceCode::kDoNCOSweep:
        if (HexWord(text, textLength, word)) {
            m_frqCal->currentFrequency = word * 6000000.0 / 1073741824.0;
            if (m_frqCal->state != CFrqCalState::Idle)
                FireEvent(EventCalRefFrqCurFrq);
        }
        break;
    case DeviceCode::kDoNCOPhaseCal:
        if (ShortDecimal(text, textLength, value)) {
            // The word is stored along with the parameter, so the next BuildDeviceValues finds no
            // difference and does not send the phase back.
            m_dev[DevRefPhase] = value;
            if (Take(m_refPhase, value * 360.0 / 4095.0))
                Modify(ParamRefPhase);
            NotifyChangedParameters();
        }
        break;
    case DeviceCode::kRegSensorValue:
        if (!ShortDecimal(text, textLength, value))
            break;
        m_sensorAmp = value;
        m_sensorAmpValid = TRUE;
        // While a frequency search is pending the reading is only stored. Regulating now would
        // change the drive in the middle of a sweep.
        if (m_frqCalPending)
            break;
        if (m_regState == Regulating) {
            double measured = GetAmplitude();
            // A reading of 0 would cause a division by 0 below. The small substitute gives a large
            // drive instead, which ClampParameters limits to 1.
            if (measured == 0)
                measured = 0.001;
            // The drive is scaled by target over measured amplitude. With a target of 0.2, a
            // reading of 0.1 and a drive of 0.3, the new drive is 0.6.
            m_driveFrac = m_driveFrac * m_dynamicAmp / measured;
            Modify(ParamRefAmplitude);
            // Marked by hand because the corrected drive may round to the same word. Without a
            // write there would be no countdown and no new sensor read, and the loop would stop
            // before finishing.
            MakeDirty(DevDriveAmp);
            RunUpdateCycle();
        }
        else if (m_regState == RegulationFinishing) {
            m_regState = RegulationNone;
            // The drive is settled, so this cycle calculates the set point word from the last
            // amplitude read and announces the set points.
            Modify(ParamSetPoint);
            RunUpdateCycle();
        }
        break;
    default:
        break;
    }
}
