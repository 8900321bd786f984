// The commands, the point-by-point sequence that the ends of the "DoMoveTo" and "DoSpecLine" jobs
// drive, the spectrum replies averaged into the data set, the capture and the "Spec" infos.
#include "control/Spectroscopy.h"

#include "comm/DeviceLink.h"
#include "control/DateTimeInfos.h"
#include "control/DocumentCapture.h"
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PayloadFields.h"
#include "panels/SpecPanel.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{


void Trace(const CString& text)
{
    TraceLine(text, 1);
}

// Values within 5 of the 8-bit rails are pushed onto them.
double ToRails(double value)
{
    // The two limits sit 5 steps inside the signed 8-bit range: 122 becomes 127 and -123 becomes
    // -128, while 121.9 and -122.9 pass through unchanged.
    if (value >= 122.0)
        return 127.0;
    if (value <= -123.0)
        return -128.0;
    return value;
}

signed char Stored(double value)
{
    // Clamping to -128..127 before the cast keeps an average beyond the range from wrapping to the
    // opposite sign.
    return static_cast<signed char>(std::clamp(TruncateToInt(value), -128, 127));
}

// x / fullScale of 32767 device units; a full scale of zero gives 0.
int DeviceUnits(double value, double fullScale)
{
    // The division may give infinity or NaN; isfinite catches both before the rounding. With a
    // full scale of 40, a value of 10 gives 0.25 * 32767 = 8191.75, so 8192 units.
    const double fraction = value / fullScale;
    int units = RoundToInt(std::isfinite(fraction) ? fraction * 32767.0 : 0.0);
    ClampInt16(units);
    return units;
}

// The format must take a double and then a string, in that order, as "%.3g%s" does.
CString Formatted(const char* format, double value, const CString& unit)
{
    CString text;
    text.Format(format, value, unit.GetString());
    return text;
}

CString Counted(long value)
{
    CString text;
    text.Format("%ld", value);
    return text;
}

} // namespace

// Commands that don't fit the present run state or lack the link are dropped silently, and the
// result is 0 either way. The start command builds on the init and goto commands; from there
// OnMoveEnd and OnRampEnd issue the next ones while m_continue is set.
int CSpectroscopy::ExecuteCommand(int commandId)
{
    switch (commandId) {
    case CmdStartSpectroscopy:
        // Without a link there is nothing to send the moves and ramps through.
        if (m_runState != RunIdle || !m_link)
            break;
        ExecuteCommand(CmdInitSpectroscopy);
        // This must follow the init command, which clears m_continue. After an init alone it stays
        // false, and each move and ramp then needs its own command.
        m_continue = TRUE;
        if (m_specPoints > 0)
            ExecuteCommand(CmdGotoNextPoint);
        break;
    case CmdInitSpectroscopy: {
        // These resets come before the run state check, so an init during a run leaves the points
        // and data alone but clears m_continue: the job under way ends and no next one is started.
        DropPendingCapture();
        m_continue = FALSE;
        m_rampAborted = FALSE;
        if (m_runState != RunIdle)
            break;
        m_home = CVector3(0.0, 0.0, 0.0);
        if (CFxNet* net = GetNet()) {
            if (CFxBlock* scan = net->FindBlock(kTipScan)) {
                // The scan is stopped before its offset is read. That offset becomes the home
                // position the tip returns to; without a scan block home stays at the origin.
                scan->Trigger(CTipScan::CmdStopScanning);
                CFxValue offset(0L);
                scan->GetValue(offset, CTipScan::ParamScanOffset).GetVector(m_home);
            }
            if (auto* feedback = dynamic_cast<CFeedbackControl*>(net->FindBlock(kFeedbackControl)))
                feedback->WriteFeedbackInfo(m_dataSet.get());
        }
        for (int input = 0; input < 8; ++input) {
            std::fill(m_forward[input].begin(), m_forward[input].end(), 0.0);
            std::fill(m_backward[input].begin(), m_backward[input].end(), 0.0);
        }
        // The whole path takes its Z from home, replacing the Z held in both position parameters.
        m_posFrom.z = m_home.z;
        m_posTo.z = m_home.z;
        m_averagesRemaining = static_cast<int>(m_averages);
        m_rampsDone = 0;
        m_rampsAborted = 0;
        m_pointsAborted = 0;
        m_pointsRemaining = static_cast<int>(m_specPoints);
        m_pointIndex = -1;
        m_position = m_posFrom;
        // N points have N - 1 gaps: 5 points from x = 0 to x = 8 give a step of 2. A single point
        // gets a zero step, which avoids dividing by zero.
        m_pathStep = m_specPoints > 1 ? (m_posTo - m_posFrom) / static_cast<double>(m_specPoints - 1)
                                      : CVector3(0.0, 0.0, 0.0);
        if (m_dataSet)
            for (int channel : SpecChannels())
                m_dataSet->FillChannel(channel, 0);
        WriteSpecInfo();
        FireEvent(EventSpectroscopyStarted);
        break;
    }
    case CmdGotoNextPoint:
        if (m_runState != RunIdle || !m_link)
            break;
        // The remaining count selects the move: above 0 the next path point, exactly 0 the way
        // home, and -1, left by OnMoveEnd after the way home, nothing. It is lowered on arrival in
        // OnMoveEnd, not here.
        if (m_pointsRemaining > 0) {
            FireEvent(EventMovingToPoint);
            MoveToPoint(m_position);
            m_position += m_pathStep;
            m_pointIndex += 1;
        } else if (m_pointsRemaining == 0) {
            MoveToPoint(m_home);
            m_movingHome = TRUE;
        }
        break;
    case CmdStartModulation:
        if (m_runState == RunIdle && m_averagesRemaining > 0 && m_link)
            StartModulation();
        break;
    case CmdStopModulation:
        // The ramp under way runs to its end. OnRampEnd then lowers the 0 to -1, sees no averages
        // left and finishes the point.
        if (m_runState == RunRamping)
            m_averagesRemaining = 0;
        break;
    case CmdStopSpectroscopy:
        DropPendingCapture();
        m_averagesRemaining = 0;
        // Zeroing the count skips the remaining points, and setting m_continue lets the end of the
        // present move or ramp lead home, even when the points were being stepped singly.
        if (m_pointsRemaining > 0) {
            m_pointsRemaining = 0;
            m_continue = TRUE;
        }
        break;
    case CmdCaptureDataSet:
        FireEvent(EventCaptureStarted);
        if (m_runState == RunIdle) {
            CaptureDataSet();
            FireEvent(EventCaptureFinished);
            m_capturePending = FALSE;
        } else {
            // During a run the capture waits for the arrival at home, where OnMoveEnd makes it and
            // fires its finished event.
            m_capturePending = TRUE;
        }
        break;
    case CmdAbortCapturing: DropPendingCapture(); break;
    default: break;
    }
    return 0;
}

void CSpectroscopy::DropPendingCapture()
{
    // A started capture always gets its end.
    if (!m_capturePending)
        return;
    FireEvent(EventCaptureAborted);
    FireEvent(EventCaptureFinished);
    m_capturePending = FALSE;
}

void CSpectroscopy::MoveToPoint(const CVector3& position)
{
    // The position is converted to the skewed axes first, then each axis is scaled by its own
    // output's full scale, the value at fraction 1.
    const CVector3 p = ToSkewAxes(position, m_scanCorrRotX, m_scanCorrRotY);
    const int x = DeviceUnits(p.x, Output(0).FromFraction(1.0));
    const int y = DeviceUnits(p.y, Output(1).FromFraction(1.0));
    const int z = DeviceUnits(p.z, Output(2).FromFraction(1.0));
    m_runState = RunMoving;
    CString text;
    text.Format("%d,%d,%d", x, y, z);
    m_link->SendCommand(kCodeDoMoveTo, CStringValue(text.GetString()), 0, -1);
}

void CSpectroscopy::StartModulation()
{
    m_runState = RunRamping;
    FireEvent(EventSpecLineStarted);
    // Cleared before the ramp is sent, so that an abort reported from here on counts for this ramp
    // and not for an earlier one.
    m_rampAborted = FALSE;
    m_link->SendCommand(kCodeDoSpecLine, CStringValue(""), 0, -1);
}

void CSpectroscopy::OnDeviceEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CDeviceLink::EventDestroyed: m_link = nullptr; break;
    case CDeviceLink::EventJobDone:
        if (info->As(CDeviceLink::EventJobDone) == kCodeDoSpecLine)
            OnRampEnd();
        else if (info->As(CDeviceLink::EventJobDone) == kCodeDoMoveTo)
            OnMoveEnd();
        break;
    case CDeviceLink::EventResendRequest:
        // Setting every attribute bit marks all device values for sending, not just those changed
        // lately.
        m_attrFlags = kAttrAll;
        PushDeviceSettings();
        break;
    case CDeviceLink::EventTransportSelected: UpdateMicrosecondsPerByte(); break;
    default: break;
    }
}

void CSpectroscopy::OnRampEnd()
{
    // The state must be idle before anything below runs, since the commands that start the next
    // ramp or move refuse otherwise.
    m_runState = RunIdle;
    // Aborted ramps count too, both in this averaging weight and against the requested averages.
    m_rampsDone += 1;
    bool pointAborted = false;
    bool stopAll = false;
    if (m_rampAborted) {
        m_rampsAborted += 1;
        m_rampAborted = FALSE;
        FireEvent(EventSpecLineAborted);
        // Mode 1 gives up the point and goes on to the next; mode 2 also drops the remaining
        // points and heads home. Any other mode merely counts the abort and carries on averaging.
        if (m_abortMode == 1) {
            pointAborted = true;
            m_averagesRemaining = 0;
        } else if (m_abortMode == 2) {
            pointAborted = true;
            stopAll = true;
            ExecuteCommand(CmdStopSpectroscopy);
        }
    }
    FireEvent(EventSpecLineFinished);
    // With 3 averages the count runs 2, 1, 0 and the third ramp ends the point. A stop has already
    // set it to 0, so it reaches -1 here, which is why the test is for above 0.
    m_averagesRemaining -= 1;
    if (m_averagesRemaining > 0) {
        if (m_continue)
            ExecuteCommand(CmdStartModulation);
        return;
    }
    if (pointAborted) {
        m_pointsAborted += 1;
        FireEvent(EventPointAborted);
    }
    FireEvent(EventPointFinished);
    if (stopAll)
        FireEvent(EventSpectroscopyAborted);
    if (m_continue)
        ExecuteCommand(CmdGotoNextPoint);
}

void CSpectroscopy::OnMoveEnd()
{
    m_runState = RunIdle;
    // The flag is read and cleared at once, because a remaining count of 0 alone can't tell the
    // arrival at home from a stop made on the way to a path point.
    const bool home = m_movingHome;
    m_movingHome = FALSE;
    if (!home && m_pointsRemaining == 0) {
        // Stopped on the way to a path point: the point is not measured, the way home follows.
        if (m_continue)
            ExecuteCommand(CmdGotoNextPoint);
        return;
    }
    if (m_pointsRemaining > 0) {
        FireEvent(EventPointReached);
        m_averagesRemaining = static_cast<int>(m_averages);
        m_rampsDone = 0;
        if (m_continue)
            ExecuteCommand(CmdStartModulation);
        // Lowered after the ramp is started, so the count is 0 while the last point is measured
        // and the next goto command leads home.
        m_pointsRemaining -= 1;
        return;
    }
    // Written again before any pending capture, so that the captured data set carries the final
    // abort counts.
    WriteSpecInfo();
    if (m_capturePending) {
        m_capturePending = FALSE;
        CaptureDataSet();
        FireEvent(EventCaptureFinished);
    }
    FireEvent(EventSpectroscopyFinished);
    m_continue = FALSE;
    // The count goes from 0 to -1, so further goto commands do nothing until the next init.
    m_pointsRemaining -= 1;
}

void CSpectroscopy::OnStatusReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    if (reply.length < 1)
        return;
    CPayloadFields reader(reply.data, reply.length);
    // Only a note is made here; OnRampEnd acts on it when the ramp's job ends.
    if (reader.Next() == 7)
        m_rampAborted = TRUE;
}

// A reply holds three comma-ended fields (direction, input mask and one that is skipped) followed
// by raw sample bytes, interleaved over the inputs in the mask. Each input's samples are averaged
// with the earlier ramps of the point and stored in the row of that point.
void CSpectroscopy::OnSpectrumReply(CEventInfo* info)
{
    if (!m_dataSet)
        return;
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    CPayloadFields reader(reply.data, reply.length);
    const int direction = static_cast<int>(reader.Next() & 0xFF);
    bool complete = reader.LastHadComma();
    const unsigned mask = static_cast<unsigned>(reader.Next() & 0xFF);
    complete = complete && reader.LastHadComma();
    reader.Next();
    complete = complete && reader.LastHadComma();
    if (!complete) {
        Trace("Spectrum reply dropped: fewer than three fields");
        return;
    }
    const BYTE* samples = reader.Rest();
    const int k = std::popcount(mask);
    // Mask 5 names inputs 0 and 2, so k is 2 and 256 bytes hold 128 steps; an incomplete last step
    // is cut off. An empty mask gives 0 steps and avoids the division.
    const long long steps = k == 0 ? 0 : reader.RestLength() / k;
    const int line = std::max(m_pointIndex, 0);
    // OnRampEnd raises the count after a ramp, so this is the number of earlier ramps. With w = 2,
    // a stored 10 and a new sample of 40, the average is (2 * 10 + 40) / 3 = 20.
    const double w = m_rampsDone;
    const bool forward = direction % 2 == 0;

    const std::vector<int> channels = SpecChannels();
    const int channel = direction < static_cast<int>(channels.size()) ? channels[direction] : -1;
    int before = 0;
    for (int input = 0; input < 8; ++input) {
        if ((mask & (1u << input)) == 0)
            continue;
        // Counted even if the input is skipped below, since its bytes still take their place in
        // each step.
        const int c = before++;
        CDataBuffer* buffer = channel >= 0 ? m_dataSet->GetBuffer(channel, input) : nullptr;
        std::vector<double>& acc = Accumulator(direction == 0, input);
        if (!buffer || acc.empty() || line >= buffer->GetLines())
            continue;
        signed char* row = buffer->GetLine(static_cast<WORD>(line));
        if (!row)
            continue;
        // Writes stay within the row and the accumulation array.
        const long long limit =
            std::min<long long>({buffer->GetPoints(), m_samples, static_cast<long long>(acc.size())});
        // m samples are really there, while end is the length to fill; a shorter reply leaves
        // m..end-1 to be padded.
        const int m = static_cast<int>(std::min(limit, steps));
        const int end = static_cast<int>(limit);
        // The electronics send sample s as the byte s - 125.
        auto sample = [&](int j) {
            // The byte addition wraps at 256: byte 0 gives 125, byte 131 gives 0 and byte 3 gives
            // -128.
            const BYTE byte = samples[c + static_cast<long long>(j) * k];
            return static_cast<double>(static_cast<signed char>(static_cast<BYTE>(byte + 125)));
        };
        auto average = [&](int j) { return (w * acc[j] + sample(j)) / (w + 1.0); };
        if (forward) {
            double last = 0.0;
            for (int j = 0; j < m; ++j) {
                last = average(j);
                // The accumulator keeps the unrounded average, so the truncation in the stored row
                // doesn't build up from ramp to ramp.
                acc[j] = last;
                row[j] = Stored(last);
            }
            const double f = ToRails(last);
            for (int j = m; j < end; ++j) {
                row[j] = Stored(f);
                acc[j] = f;
            }
        } else {
            if (m < end) {
                // Backward samples arrive from the far end, so sample 0 borders the padding and
                // supplies its value. This must precede the loop below, which overwrites acc[0];
                // afterwards the sample would be averaged in twice.
                const double f = ToRails(m > 0 ? average(0) : 0.0);
                for (int j = m; j < end; ++j) {
                    row[j] = Stored(f);
                    acc[j] = f;
                }
            }
            for (int j = 0; j < m; ++j) {
                const double v = average(j);
                acc[j] = v;
                // The row is mirrored but the accumulator stays in order of arrival: with m = 100,
                // sample 0 goes to row[99] and sample 99 to row[0].
                row[m - 1 - j] = Stored(v);
            }
        }
        buffer->SetCurLine(static_cast<WORD>(line));
    }
}

void CSpectroscopy::CaptureDataSet()
{
    auto* panel = static_cast<CSpecPanel*>(GetLivePanel());
    // Without a live panel the capture is called with a null view.
    CaptureIntoNewDocument(panel ? panel->GetDataSetView() : nullptr);
}

void CSpectroscopy::WriteSpecInfo()
{
    if (!m_dataSet)
        return;
    CDataSet& set = *m_dataSet;
    // Selected first, as the infos below go into this group. The data set is reused from run to
    // run, so entries that don't apply are removed rather than left with old values.
    set.SelectGroup("Spec", 0);
    auto put = [&set](const char* name, const CString& text, int position = -1) {
        set.SetInfo(name, CStringValue(text.GetString()), position);
    };
    auto unitOf = [this](int id) {
        CString unit;
        ParameterUnit(unit, id, 0);
        return unit;
    };

    if (m_rampsAborted > 0)
        put("ModAborted", Counted(m_rampsAborted), 0);
    else
        set.RemoveInfo("ModAborted");
    if (m_pointsAborted > 0)
        put("PointsAborted", Counted(m_pointsAborted), 0);
    else
        set.RemoveInfo("PointsAborted");
    if (const CSignal* output = ModulatedSignal())
        put("ModOutput", output->GetDisplayName().GetString());
    else
        set.RemoveInfo("ModOutput");
    put("ModFrom", Formatted("%.3g%s", m_modFrom, unitOf(ParamModFrom)));
    put("ModTo", Formatted("%.3g%s", m_modTo, unitOf(ParamModTo)));
    put("Time/Mod", Formatted("%.3g%s", m_modTime, unitOf(ParamModTime)));
    put("Relative", m_modRelValue != 0 ? "TRUE" : "FALSE");
    put("Samples", Counted(m_samples));
    put("Averages", Counted(m_averages));
    put("Points", Counted(m_specPoints));

    const CString xUnit = Output(0).GetUnit().GetString();
    // "Points" has just been written, so its index is known to be current. If it is 9, the
    // coordinates are given positions 10 to 13, or 10 and 11 for a single point.
    int position = set.IndexOfInfo("Points") + 1;
    put("XFrom", Formatted("%.3g%s", m_posFrom.x, xUnit), position++);
    put("YFrom", Formatted("%.3g%s", m_posFrom.y, xUnit), position++);
    if (m_specPoints > 1) {
        put("XTo", Formatted("%.3g%s", m_posTo.x, xUnit), position++);
        put("YTo", Formatted("%.3g%s", m_posTo.y, xUnit), position++);
    } else {
        set.RemoveInfo("XTo");
        set.RemoveInfo("YTo");
    }

    const CSignal input0 = InputCopy(0) ? *InputCopy(0) : CSignal();
    const CString inputUnit = input0.GetUnit().GetString();
    // Each gain step halves the range: a value of 20 at fraction 2 and a gain of 3 give 20 / 8 =
    // 2.5. The gain is held to 0..64 before it becomes an exponent.
    const double inputRange = std::ldexp(input0.FromFraction(2.0), -static_cast<int>(std::clamp(m_ch0Gain, 0L, 64L)));
    put("InpRange", Formatted("%.3g%s", inputRange, inputUnit));
    put("InpOffset", Formatted("%.3g%s", m_ch0Offset, inputUnit));
    // Indexed by the abort mode, so the order must match the cases in OnRampEnd.
    static const char* const kAbortModes[] = {"StopMod", "StopPoint", "StopSpec"};
    if (m_abortMode >= 0 && m_abortMode <= 2)
        put("AbortMode", kAbortModes[m_abortMode]);
    else
        set.RemoveInfo("AbortMode");

    SetDateTimeInfos(set);

    if (auto* system = dynamic_cast<CMeassureSystem*>(m_system))
        system->WriteGlobalInfo(&set);
}
