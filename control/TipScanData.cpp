// The block's data set: its channels and buffers shaped from the parameters, the value ranges of
// the recorded channels, the announcement of changed parameters, the capture and the "Scan" infos.
#include "control/TipScan.h"

#include "control/DateTimeInfos.h"
#include "control/DocumentCapture.h"
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Spectroscopy.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "panels/ScanPanel.h"

#include <cmath>

namespace
{

// Keeps the block's data set in step with m_geometry: which channels and frames exist, how large
// they are and what their stored bytes mean in physical units. NotifyChangedParameters drives this
// by walking the geometry's modified flags, reshaping the data set, announcing the parameters and
// clearing the flags at the end. A frame number serves both as the signal id in m_inputs and as
// the bit in sampleMask, so these three must stay aligned. WriteScanInfos records the same
// geometry as text, and CaptureDataSet hands the result to a new document.
const char* const kForward = "ForwardScan";
const char* const kBackward = "BackwardScan";

// The format needs one floating-point conversion followed by %s. With "%.3g%s", 1234 and "nm" give
// "1.23e+03nm". Passing the unit as an argument lets "%" serve as a unit without being read as a
// conversion.
CString Formatted(const char* format, double value, const CString& unit)
{
    CString text;
    text.Format(format, value, unit.GetString());
    return text;
}

CString UnitOf(const CSignal& signal)
{
    return signal.GetUnit().GetString();
}

// Bits outside 0 to 30 count as not set, which keeps the shift within a signed 32-bit long even
// when the frame number comes from a longer input list.
bool IsSet(long mask, int bit)
{
    return bit >= 0 && bit < 31 && (mask & (1L << bit)) != 0;
}

} // namespace

// Gives an empty list when there is no data set, so loops over it may use m_dataSet without a
// check of their own. The indexes are a snapshot: fetch them again after adding or removing a
// channel.
std::vector<int> CTipScan::ScanChannels() const
{
    std::vector<int> channels;
    if (!m_dataSet)
        return channels;
    for (int c = m_dataSet->FindNextChannelById(0, -1); c >= 0; c = m_dataSet->FindNextChannelById(0, c))
        channels.push_back(c);
    return channels;
}

// An id out of range and an empty slot both give null, so callers need one test. The vector keeps
// ownership of the signal.
const CSignal* CTipScan::InputCopy(int id) const
{
    return id >= 0 && id < static_cast<int>(m_inputs.size()) ? m_inputs[id].get() : nullptr;
}

// Prefers the subscribed peer and otherwise searches by block name. The cast turns a block of
// another type into null, and the found pointer is not kept, so there is nothing to forget when
// that block ends.
CFeedbackControl* CTipScan::FeedbackPeer() const
{
    if (m_feedback)
        return m_feedback;
    return dynamic_cast<CFeedbackControl*>(FindFxBlock(kFeedbackControl));
}

// The two-sided span of an input, from which callers derive a minimum of minus half the span for
// signals centred on zero. A missing input gives 0.
double CTipScan::FullRange(int id) const
{
    const CSignal* input = InputCopy(id);
    return input ? input->FromFraction(2.0) : 0.0;
}

// Dimension 2 is the value axis; 0 and 1 are X and Y. Forward and backward channels get the same
// scale, and channels without a buffer for this frame are skipped.
void CTipScan::SetFrameRange(int frame, double range, double minimum)
{
    for (int channel : ScanChannels()) {
        if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame)) {
            buffer->SetDimMin(2, minimum);
            buffer->SetDimRange(2, range);
        }
    }
}

// Computes the value axis of frame 0, centred on the set point instead of zero. On FALSE the two
// outputs are left untouched.
BOOL CTipScan::ErrorChannelRange(double& range, double& minimum) const
{
    CFeedbackControl* feedback = FeedbackPeer();
    if (!m_dataSet || !feedback || !InputCopy(0))
        return FALSE;
    // Each gain step halves the range: a full range of 20 at gain 3 gives 20 / 8 = 2.5. The limit
    // of 64 keeps a huge gain from overflowing the int exponent.
    range = std::ldexp(FullRange(0), -static_cast<int>(std::min(m_geometry.errorGain, 64L)));
    CFxValue value(0L);
    const double setPoint = feedback->GetValue(value, CFeedbackControl::ParamSetPoint).GetDouble();
    // Without a calibration, or in a mode not handled below, the set point itself is the centre.
    double centre = setPoint;
    if (m_calibration &&
        (m_operatingMode == CMeassureSystem::ModeStatic || m_operatingMode == CMeassureSystem::ModeForceModulation)) {
        // A spring constant the registry set to nothing usable leaves the force as it is.
        const double k = m_calibration->GetLeverSpringConst();
        // Dividing by the spring constant turns a force into a deflection: set point 10 with k =
        // 0.2 gives 0.01 / 0.2 = 0.05. The test also rejects NaN, zero and infinity, which would
        // spoil the axis minimum.
        if (k > 0.0 && std::isfinite(k))
            centre = setPoint * 0.001 / k;
    } else if (m_calibration && (m_operatingMode == CMeassureSystem::ModeDynamic ||
                                 m_operatingMode == CMeassureSystem::ModePhaseContrast)) {
        // Here the set point is a percentage of the amplitude: amplitude 0.4 and set point 50 give
        // a centre of 0.2.
        centre = feedback->GetAmplitude() * setPoint * 0.01;
    }
    minimum = centre - range * 0.5;
    return TRUE;
}

void CTipScan::UpdateErrorChannelRange()
{
    double range = 0.0;
    double minimum = 0.0;
    if (ErrorChannelRange(range, minimum))
        SetFrameRange(0, range, minimum);
}

void CTipScan::UpdateZChannelRange()
{
    if (!m_dataSet || !InputCopy(1))
        return;
    // Mirrors ScaledHighByte, which multiplies the topography samples by 2^outGain before storing
    // them: what the samples gain, the axis range must lose, or the displayed heights would be
    // wrong.
    const double range = std::ldexp(FullRange(1), -static_cast<int>(std::min(m_geometry.outGain, 64L)));
    SetFrameRange(1, range, -(range * 0.5));
}

void CTipScan::UpdateCh2ChannelRange()
{
    if (!m_dataSet || !InputCopy(2))
        return;
    const double range = std::ldexp(FullRange(2), -static_cast<int>(std::min(m_geometry.ch2Gain, 64L)));
    SetFrameRange(2, range, -(range * 0.5));
}

// Does nothing if the buffer exists, so recorded rows survive a repeated call. The value range is
// set after creation because SetFrameRange reaches existing buffers only. A frame without an input
// signal still gets its X and Y axes.
void CTipScan::CreateScanBuffer(int channel, int frame)
{
    if (!m_dataSet || m_dataSet->GetBuffer(channel, frame))
        return;
    const CScanGeometry& g = m_geometry;
    m_dataSet->CreateBuffer(channel, frame, static_cast<WORD>(TruncateToInt(g.datapoints.x)),
                            static_cast<WORD>(TruncateToInt(g.datapoints.y)), 0);
    CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame);
    if (!buffer)
        return;
    if (const CSignal* input = InputCopy(frame)) {
        switch (frame) {
        case 0: UpdateErrorChannelRange(); break;
        case 1: UpdateZChannelRange(); break;
        case 2: UpdateCh2ChannelRange(); break;
        default: {
            // Inputs from frame 3 on have no gain parameter, so their axis covers the full span
            // around zero.
            const double full = input->FromFraction(2.0);
            buffer->SetDimMin(2, -(full * 0.5));
            buffer->SetDimRange(2, full);
            break;
        }
        }
        buffer->SetDimUnit(2, UnitOf(*input));
        m_dataSet->SetValueName(channel, frame, input->GetDisplayName().GetString());
    }
    buffer->SetDimName(0, "X*");
    buffer->SetDimUnit(0, UnitOf(m_axis[0]));
    buffer->SetDimMin(0, 0.0);
    buffer->SetDimRange(0, g.scanRange.x);
    buffer->SetDimName(1, "Y*");
    buffer->SetDimUnit(1, UnitOf(m_axis[1]));
    buffer->SetDimMin(1, 0.0);
    buffer->SetDimRange(1, g.scanRange.y);
}

// The order of the steps matters: sizes are settled before channels, and channels before frames.
// Data set and cached values are updated ahead of each notification, so a listener that reads back
// finds the new state.
void CTipScan::NotifyChangedParameters()
{
    using G = CScanGeometry;
    CScanGeometry& g = m_geometry;
    const int inputCount = static_cast<int>(m_inputs.size());

    if (g.IsModified(G::kModScanOffset))
        NotifyValue(ParamScanOffset);
    if (g.IsModified(G::kModScanRotation)) {
        // The geometry holds radians; WriteScanInfos prints this copy in degrees, so it has to be
        // refreshed before the infos are written.
        m_scanRotationDegrees = g.rotation * kDegreesPerRadian;
        NotifyValue(ParamScanRotation);
    }
    if (g.IsModified(G::kModScanRange)) {
        for (int channel : ScanChannels()) {
            for (int frame = 0; frame < inputCount; ++frame) {
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame)) {
                    buffer->SetDimRange(0, g.scanRange.x);
                    buffer->SetDimRange(1, g.scanRange.y);
                }
            }
        }
        NotifyValue(ParamScanRange);
    }
    if (g.IsModified(G::kModScanTime))
        NotifyValue(ParamScanTime);
    if (g.IsModified(G::kModDatapoints)) {
        const WORD points = static_cast<WORD>(TruncateToInt(g.datapoints.x));
        const WORD lines = static_cast<WORD>(TruncateToInt(g.datapoints.y));
        for (int channel : ScanChannels()) {
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame) {
                CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame);
                // A buffer that already has the right size is left alone, so its rows are not
                // disturbed.
                if (buffer && (buffer->GetPoints() != points || buffer->GetLines() != lines))
                    buffer->Resize(points, lines, 0);
            }
        }
        NotifyValue(ParamDatapoints);
    }
    if (g.IsModified(G::kModMeasureMask)) {
        if (m_dataSet) {
            const int forward = m_dataSet->FindChannel(kForward);
            const int backward = m_dataSet->FindChannel(kBackward);
            // Bit 0 stands for forward and bit 1 for backward lines. The line storage expects a
            // single direction at channel 0, and with both, forward at 0 and backward at 1. For
            // mask 2 it computes 1 - 1 = 0 for a backward line, so the channel order here must
            // agree with ForEachChannelRow.
            switch (g.measureMask) {
            case 1:
                if (backward >= 0)
                    m_dataSet->RemoveChannel(backward);
                if (m_dataSet->FindChannel(kForward) < 0)
                    m_dataSet->AddChannel(kForward, 0, 0);
                break;
            case 2:
                if (forward >= 0)
                    m_dataSet->RemoveChannel(forward);
                if (m_dataSet->FindChannel(kBackward) < 0)
                    m_dataSet->AddChannel(kBackward, 0, 0);
                break;
            case 3:
                if (forward < 0)
                    m_dataSet->AddChannel(kForward, 0, 0);
                if (m_dataSet->FindChannel(kBackward) < 0)
                    m_dataSet->AddChannel(kBackward, 1, 0);
                break;
            default: break;
            }
            // The channel list is read after the switch, since the changes above may have moved
            // the indexes. Missing buffers are made here because a new channel needs them even
            // when sampleMask itself has not changed.
            for (int channel : ScanChannels()) {
                m_dataSet->SetFrameCount(channel, inputCount);
                m_dataSet->FillChannel(channel, 0);
                for (int frame = 0; frame < inputCount; ++frame)
                    if (IsSet(g.sampleMask, frame) && !m_dataSet->GetBuffer(channel, frame))
                        CreateScanBuffer(channel, frame);
            }
        }
        NotifyValue(ParamMeasureMask);
    }
    if (g.IsModified(G::kModSampleMask)) {
        for (int channel : ScanChannels()) {
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame) {
                const bool present = m_dataSet->GetBuffer(channel, frame) != nullptr;
                // Frames that already match the mask keep their buffers and data; only differences
                // lead to a creation or a removal.
                if (IsSet(g.sampleMask, frame) && !present)
                    CreateScanBuffer(channel, frame);
                else if (!IsSet(g.sampleMask, frame) && present)
                    m_dataSet->RemoveFrame(channel, frame);
            }
        }
        NotifyValue(ParamSampleMask);
    }
    if (g.IsModified(G::kModScanMode))
        NotifyValue(ParamScanMode);
    if (g.IsModified(G::kModCh2Gain)) {
        UpdateCh2ChannelRange();
        NotifyValue(ParamCh2Gain);
        // The spectroscopy block keeps its own gain for this channel, so the new value is passed
        // on if that block is in the network.
        if (CFxNet* net = GetNet())
            if (CFxBlock* spectroscopy = net->FindBlock(kSpectroscopy))
                spectroscopy->SetValue(CSpectroscopy::ParamCh2Gain, CFxValue(g.ch2Gain));
    }
    if (g.IsModified(G::kModErrorGain)) {
        UpdateErrorChannelRange();
        NotifyValue(ParamChRegErrorGain);
    }
    if (g.IsModified(G::kModOutGain)) {
        UpdateZChannelRange();
        NotifyValue(ParamChRegOutGain);
    }
    if (g.IsModified(G::kModAutoZMode))
        NotifyValue(ParamAutoZMode);
    if (g.IsModified(G::kModOverScanEnable))
        NotifyValue(ParamOverScanEnable);
    if (g.IsModified(G::kModOverScanSize)) {
        // The geometry holds a fraction and the parameter a percentage: 0.15 becomes 15.
        m_overScanPercent = g.overScanSize * 100.0;
        NotifyValue(ParamOverScanSize);
    }
    // Cleared last, after every test above has seen its flag; otherwise the next call would
    // announce the same changes again.
    g.SetAllModified(FALSE);
}

// OnFrameEnd calls this after writing the infos and before starting another frame, so the copy
// describes the finished frame. Without a live panel the capture gets a null view.
void CTipScan::CaptureDataSet()
{
    auto* panel = static_cast<CScanPanel*>(GetLivePanel());
    CaptureIntoNewDocument(panel ? panel->GetDataSetView() : nullptr);
}

// With clearAll, used when a frame job is sent, old infos are dropped first; otherwise entries are
// overwritten in place. Call it after NotifyChangedParameters, which refreshes the cached degrees
// and percentage printed here.
void CTipScan::WriteScanInfos(BOOL clearAll)
{
    if (!m_dataSet)
        return;
    const CScanGeometry& g = m_geometry;
    CDataSet& set = *m_dataSet;
    if (clearAll)
        set.ClearInfos();
    // Selects the group that the entries below go into, so it has to come before the first put.
    set.SelectGroup("Scan", 0);

    auto put = [&set](const char* name, const CString& text) { set.SetInfo(name, CStringValue(text.GetString()), -1); };
    const CString degree = "\xB0";
    put("ScanRange", Formatted("%.3g%s", g.scanRange.x, UnitOf(m_axis[0])));
    // Relies on m_frameState still naming the frame described; OnFrameEnd therefore writes the
    // infos before it changes the state.
    put("ScanDir", m_frameState == FrameUp ? "Up" : (m_frameState == FrameDown ? "Down" : "Unknown"));
    put("Time/Line", Formatted("%.3g%s", g.scanTime.x, "s"));
    if (const CSignal* z = InputCopy(1))
        put("ZRange", Formatted("%.3g%s", std::ldexp(FullRange(1), -static_cast<int>(std::min(g.outGain, 64L))), UnitOf(*z)));
    if (IsSet(g.sampleMask, 0))
        if (const CSignal* error = InputCopy(0))
            put("InputRange",
                Formatted("%.3g%s", std::ldexp(FullRange(0), -static_cast<int>(std::min(g.errorGain, 64L))), UnitOf(*error)));
    if (IsSet(g.sampleMask, 2))
        if (const CSignal* third = InputCopy(2))
            put("InputRange",
                Formatted("%.3g%s", std::ldexp(FullRange(2), -static_cast<int>(std::min(g.ch2Gain, 64L))), UnitOf(*third)));
    // The components are crossed because a slope along X is a rotation about the Y axis, and the
    // other way round.
    put("XSlope", Formatted("%.3g%s", m_scanRotationDegrees.y, degree));
    put("YSlope", Formatted("%.3g%s", m_scanRotationDegrees.x, degree));
    put("Rotation", Formatted("%.3g%s", m_scanRotationDegrees.z, degree));
    put("XOffset", Formatted("%.3g%s", g.scanOffset.x, UnitOf(m_axis[0])));
    put("YOffset", Formatted("%.3g%s", g.scanOffset.y, UnitOf(m_axis[1])));
    put("ZOffset", Formatted("%.3g%s", g.scanOffset.z, UnitOf(m_axis[2])));
    if (g.overScanEnabled)
        put("OverScan", Formatted("%.2g%s", m_overScanPercent, "%"));
    else
        set.RemoveInfo("OverScan");

    SetDateTimeInfos(set);

    if (CFxNet* net = GetNet()) {
        if (auto* feedback = dynamic_cast<CFeedbackControl*>(net->FindBlock(kFeedbackControl)))
            feedback->WriteFeedbackInfo(&set);
        if (auto* system = dynamic_cast<CMeassureSystem*>(net->FindBlock(kMeassureSystem)))
            system->WriteGlobalInfo(&set);
    }
}
