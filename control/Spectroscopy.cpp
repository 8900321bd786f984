/*
 * Keeps the parameters of a spectroscopy run consistent with the integer settings of the device,
 * the recording buffers and the signals of the calibration. A change sets a bit in m_paramFlags
 * and then runs ApplyParameters, which limits the values, converts them to device settings, reads
 * the rounded results back, writes what changed and notifies. Ramp ends and the offset of input 0
 * exist twice, as physical value and as fraction of full scale; the fraction drives the device.
 * Notices from the measuring block, the scan block and the calibration refresh local copies and
 * enter the same pass.
 */
#include "control/Spectroscopy.h"

#include "comm/DeviceLink.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/InputSignalNotice.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "panels/SpecPanel.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

// An id that is missing from kRowOrder has no change flag, so a new parameter here needs an entry
// there as well.
const CFxTableEntry kParameters[] = {
    {CSpectroscopy::ParamSpecPosFrom, "SpecPosFrom", CFxValue::KindVector, 0},
    {CSpectroscopy::ParamSpecPosTo, "SpecPosTo", CFxValue::KindVector, 0},
    {CSpectroscopy::ParamSpecPoints, "SpecPoints", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamOutputType, "OutputType", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamAverages, "Averages", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamModTime, "ModTime", CFxValue::KindDouble, 0},
    {CSpectroscopy::ParamModFrom, "ModFrom", CFxValue::KindDouble, 0},
    {CSpectroscopy::ParamModTo, "ModTo", CFxValue::KindDouble, 0},
    {CSpectroscopy::ParamModRelValue, "ModRelValue", CFxValue::KindBool, 0},
    {CSpectroscopy::ParamSamples, "Samples", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamSampleMask, "SampleMask", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamCh2Gain, "Ch2Gain", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamCh0Gain, "Ch0Gain", CFxValue::KindLong, 0},
    {CSpectroscopy::ParamCh0Offset, "Ch0Offset", CFxValue::KindDouble, 0},
    {CSpectroscopy::ParamDataSet, "DataSet", CFxValue::KindPointer, 1},
    {CSpectroscopy::ParamAbortMode, "AbortMode", CFxValue::KindLong, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kCommands[] = {
    {CSpectroscopy::CmdStartSpectroscopy, "Start Spectroscopy", 0, 0},
    {CSpectroscopy::CmdInitSpectroscopy, "Init Spectroscopy", 0, 0},
    {CSpectroscopy::CmdGotoNextPoint, "Goto next point", 0, 0},
    {CSpectroscopy::CmdStartModulation, "Start Modulation", 0, 0},
    {CSpectroscopy::CmdStopModulation, "Stop Modulation", 0, 0},
    {CSpectroscopy::CmdStopSpectroscopy, "Stop Spectroscopy", 0, 0},
    {CSpectroscopy::CmdCaptureDataSet, "Capture DataSet", 0, 0},
    {CSpectroscopy::CmdAbortCapturing, "Abort Capturing", 0, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kEvents[] = {
    {CSpectroscopy::EventSpectroscopyStarted, "Spectroscopy started", 0, 0},
    {CSpectroscopy::EventSpectroscopyAborted, "Spectroscopy aborted", 0, 0},
    {CSpectroscopy::EventSpectroscopyFinished, "Spectroscopy finished", 0, 0},
    {CSpectroscopy::EventMovingToPoint, "Moving to point", 0, 0},
    {CSpectroscopy::EventPointReached, "Point reached", 0, 0},
    {CSpectroscopy::EventPointAborted, "Point aborted", 0, 0},
    {CSpectroscopy::EventPointFinished, "Point finished", 0, 0},
    {CSpectroscopy::EventSpecLineStarted, "SpecLine started", 0, 0},
    {CSpectroscopy::EventSpecLineAborted, "SpecLine aborted", 0, 0},
    {CSpectroscopy::EventSpecLineFinished, "SpecLine finished", 0, 0},
    {CSpectroscopy::EventCaptureStarted, "Capture started", 0, 0},
    {CSpectroscopy::EventCaptureAborted, "Capture aborted", 0, 0},
    {CSpectroscopy::EventCaptureFinished, "Capture finished", 0, 0},
    {0, nullptr, 0, 0},
};

// The output signal ids the block copies, by copy index.
constexpr int kOutputIds[4] = {0, 1, 2, 4};
// Indexes into m_outputs, not output ids: index 3 holds the signal with id 4.
constexpr int kZ = 2;
constexpr int kTip = 3;

// The parameter ids in row order: a parameter's change flag is the bit of its row.
constexpr int kRowOrder[] = {1, 2, 9, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16};

// Id 9 stands at row 2, so its change flag is 1 << 2 = 4. The -1 for an unknown id makes Flag do
// nothing and Flagged return false.
int RowOf(int id)
{
    for (int row = 0; row < static_cast<int>(std::size(kRowOrder)); ++row)
        if (kRowOrder[row] == id)
            return row;
    return -1;
}

// Id 4 gives index 3, while id 3 gives -1 because the block keeps no copy of that output.
int CopyIndexOf(int outputId)
{
    for (int index = 0; index < 4; ++index)
        if (kOutputIds[index] == outputId)
            return index;
    return -1;
}

// A fraction that a degenerate signal (full scale equal to its zero) cannot give is 0.
double Finite(double fraction)
{
    return std::isfinite(fraction) ? fraction : 0.0;
}


// Rounding comes before limiting, so a value just above the range ends on the limit and does not
// wrap in the 16-bit device setting.
int Clamped16(double value)
{
    int v = RoundToInt(value);
    ClampInt16(v);
    return v;
}

// The value range of a recorded input: F(2.0), reduced by the gain 2^gain.
double GainRange(const CSignal& input, long gain)
{
    // With zero 0 and full scale 10 the range is 20, the width from -10 to 10; gain 3 reduces it
    // to 20 / 8 = 2.5. The clamp keeps a negative gain from widening the range.
    return std::ldexp(input.FromFraction(2.0), -static_cast<int>(std::clamp(gain, 0L, 64L)));
}

} // namespace

// Works without a measuring block or calibration too: m_inputs then stays empty, InputCopy returns
// null, and the output copies keep the default scale of full scale 1.0 and zero 0.0.
CSpectroscopy::CSpectroscopy(DWORD kind, const CStringValue& name) : CFxFactoryBlock(kind, name)
{
    if (CAppServices* app = GetAppServices()) {
        m_appSubscription.Subscribe(app->GetEventSource(), CEventListener(this, &CSpectroscopy::OnApplicationEvent));
        if (CFxNet* net = app->GetFxNet())
            m_system = net->FindBlock(kMeassureSystem);
    }
    if (auto* system = dynamic_cast<CMeassureSystem*>(m_system))
        m_calibration = system->GetCalibration();
    if (!m_calibration)
        return;

    const int inputs = std::max(m_calibration->GetInputCount(), 0);
    m_calibrationSubscriptions.Subscribe(m_calibration, CEventListener(this, &CSpectroscopy::OnCalibrationChanged),
                                         kOutputIds, CEventListener(this, &CSpectroscopy::OnOutputSignalChanged),
                                         CCalibrationSubscriptions::FirstIds(inputs),
                                         CEventListener(this, &CSpectroscopy::OnInputSignalChanged));
    // The input id is the index into this vector, which InputCopy relies on.
    m_inputs.resize(inputs);
    for (int id = 0; id < inputs; ++id) {
        auto copy = std::make_unique<CSignal>();
        m_calibration->GetInputSignal(*copy, id);
        m_inputs[id] = std::move(copy);
    }
    for (int index = 0; index < 4; ++index)
        m_calibration->GetOutputSignal(m_outputs[index], kOutputIds[index]);
    m_scanCorrRotX = m_calibration->GetScanCorrRotX();
    m_scanCorrRotY = m_calibration->GetScanCorrRotY();
}

// The subscriptions go first, so that no notice from a peer reaches a handler while the copies,
// the panel and the data set are being taken down.
CSpectroscopy::~CSpectroscopy()
{
    m_appSubscription.Reset();
    m_scanSubscription.Reset();
    m_scan = nullptr;
    m_systemSubscription.Reset();
    RemoveCalibrationListeners();
    m_inputs.clear();

    DestroyPanel();
    if (IsActive())
        Stop();
    if (m_link) {
        UnbindDevice(m_link);
        m_link = nullptr;
    }
    m_dataSet.reset();
    for (int i = 0; i < 8; ++i) {
        m_forward[i].clear();
        m_backward[i].clear();
    }
}

// Serves the destructor and the end of the measuring block. The signal copies stay, so conversions
// go on with the last known scale after the calibration is gone.
void CSpectroscopy::RemoveCalibrationListeners()
{
    m_calibrationSubscriptions.Reset();
    m_calibration = nullptr;
}

// The data set exists before the panel is constructed, so a panel that asks for ParamDataSet gets
// a valid pointer from the start.
void CSpectroscopy::SetFactory(CFxBlockFactory* factory)
{
    m_dataSet = std::make_unique<CDataSet>();
    m_dataSet->AddChannel("ForwardSpec", -1, 1);
    m_dataSet->AddChannel("BackwardSpec", -1, 1);
    // Both channels get one frame per input, so a frame number is also an input id. The sample
    // mask, SetValueDimension and the range updates depend on that.
    for (int channel : SpecChannels())
        m_dataSet->SetFrameCount(channel, static_cast<int>(m_inputs.size()));
    CFxFactoryBlock::SetFactory(factory);
    auto* panel = new CSpecPanel(this, GetAppMainWnd());
    AttachPanel(panel);
}

// Can be called again after Disconnect. The device link and the peer subscriptions survive a
// disconnect, so a second connect does not bind or subscribe twice.
BOOL CSpectroscopy::Connect()
{
    if (IsActive())
        return TRUE;
    CFxFactoryBlock::Connect();

    if (!m_link && GetFactory()) {
        m_link = GetFactory()->GetDevice();
        if (m_link) {
            // The byte time must be known before the first ApplyParameters below, because it sets
            // the shortest possible time per step.
            UpdateMicrosecondsPerByte();
            BindDevice(m_link, CEventListener(this, &CSpectroscopy::OnDeviceEvent),
                       {{kReplySpectrum, CEventListener(this, &CSpectroscopy::OnSpectrumReply)},
                        {kReplyStatus, CEventListener(this, &CSpectroscopy::OnStatusReply)}});
        }
    }
    // The peers' listeners are added once in the block's life.
    if (!m_peersAdded) {
        m_peersAdded = TRUE;
        m_systemSubscription.Subscribe(m_system, CEventListener(this, &CSpectroscopy::OnSystemParameterChanged));
        m_scan = dynamic_cast<CTipScan*>(FindFxBlock(kTipScan));
        m_scanSubscription.Subscribe(m_scan, CEventListener(this, &CSpectroscopy::OnScanParameterChanged));
    }
    if (m_system)
        m_spmMode = PeerLong(m_system, CMeassureSystem::ParamSPMMode);
    // Needs m_spmMode and m_scan from the lines above. These three calls each run a full
    // ApplyParameters, and the first replaces the stored sample mask with one derived from the
    // peers.
    DeriveSampleMask();
    UpdateCh0Range();
    UpdateCh2Range();
    return TRUE;
}

// A run still in progress is stopped through its command before the base class disconnects.
BOOL CSpectroscopy::Disconnect()
{
    if (IsActive()) {
        if (m_runState != RunIdle)
            Trigger(CmdStopSpectroscopy);
        CFxFactoryBlock::Disconnect();
    }
    return TRUE;
}

void CSpectroscopy::UpdateMicrosecondsPerByte()
{
    // A link that reports no usable throughput keeps the rate of the serial line's default.
    const int throughput = m_link ? m_link->GetThroughput() : 0;
    // A throughput of 4000 gives 250 microseconds per byte. Values below 1 also cover a missing
    // link and keep the division away from zero.
    m_microsecondsPerByte = throughput >= 1 ? RoundToInt(1000000.0 / throughput) : 270;
}

// The peer must not be null; the callers test it first. The value starts as a long 0 and is handed
// to the peer to be filled.
LONG CSpectroscopy::PeerLong(CFxBlock* peer, int id) const
{
    CFxValue value(0L);
    return peer->GetValue(value, id).GetLong();
}

// Null for an output type other than 0 and 1. Callers then leave the ramp's physical values, its
// remembered pair and the axis labels as they are, which also keeps m_outputType from indexing
// m_pairs out of range.
const CSignal* CSpectroscopy::ModulatedSignal() const
{
    if (m_outputType == 0)
        return &m_outputs[kZ];
    if (m_outputType == 1)
        return &m_outputs[kTip];
    return nullptr;
}

// The copy stays owned by m_inputs. Null means that the id is out of range, as it is for any id
// when there was no calibration.
const CSignal* CSpectroscopy::InputCopy(int id) const
{
    return id >= 0 && id < static_cast<int>(m_inputs.size()) ? m_inputs[id].get() : nullptr;
}

// Without a copy of the input, a default signal with zero 0.0 and full scale 1.0 steps in, so the
// fraction equals the value. InputValue does the same in the other direction.
double CSpectroscopy::InputFraction(int id, double value) const
{
    const CSignal* input = InputCopy(id);
    return Finite(input ? input->ToFraction(value) : CSignal().ToFraction(value));
}

double CSpectroscopy::InputValue(int id, double fraction) const
{
    const CSignal* input = InputCopy(id);
    return input ? input->FromFraction(fraction) : CSignal().FromFraction(fraction);
}

void CSpectroscopy::Flag(int id)
{
    const int row = RowOf(id);
    if (row >= 0)
        m_paramFlags |= 1u << row;
}

bool CSpectroscopy::Flagged(int id) const
{
    const int row = RowOf(id);
    return row >= 0 && (m_paramFlags & (1u << row)) != 0;
}

bool CSpectroscopy::AnyFlagged(std::initializer_list<int> ids) const
{
    return std::any_of(ids.begin(), ids.end(), [this](int id) { return Flagged(id); });
}

// Resets the ramp, the sampling and the gains, but not the two positions or the remembered pair of
// output type 0. The fractions are set along with the physical values because ApplyParameters
// computes the physical values from them.
void CSpectroscopy::SetDefaults()
{
    m_specPoints = 1;
    m_outputType = 1;
    m_averages = 1;
    m_modTime = 1.0;
    m_modFrom = m_outputs[kTip].FromFraction(0.0);
    m_modTo = m_modFrom;
    m_pairs[1][0] = m_modFrom;
    m_pairs[1][1] = m_modTo;
    m_startFraction = 0.0;
    m_endFraction = 0.0;
    m_modRelValue = 0;
    m_samples = 128;
    m_sampleMask = 1;
    m_ch2Gain = 0;
    m_ch0Gain = 0;
    m_ch0Offset = InputValue(0, 0.0);
    m_ch0OffsetFraction = 0.0;
    m_abortMode = 0;
    // Sets the bits of all 16 rows, 0xFFFF, so each device setting is computed afresh. kAttrAll
    // then has them written even where the number did not change.
    m_paramFlags = (1u << std::size(kRowOrder)) - 1;
    m_attrFlags = kAttrAll;
    ApplyParameters();
}

// Stores one value, flags it and applies it. The ramp ends go into the pair of the output type in
// force at that moment, so when both change, the type has to be set first; setting it afterwards
// brings back the other output's remembered pair.
void CSpectroscopy::SetParameter(int id, const CFxValue& value)
{
    switch (id) {
    case ParamSpecPosFrom: value.GetVector(m_posFrom); break;
    case ParamSpecPosTo: value.GetVector(m_posTo); break;
    case ParamOutputType: {
        const long type = value.GetLong();
        // Choosing the same type again must not raise the flag, since a flagged output type zeroes
        // the recorded buffers.
        if (type == m_outputType)
            break;
        m_outputType = type;
        Flag(ParamOutputType);
        // Only the two known outputs have a remembered pair; other types keep the ramp.
        if (const CSignal* output = ModulatedSignal()) {
            m_modFrom = m_pairs[type][0];
            m_modTo = m_pairs[type][1];
            m_startFraction = Finite(output->ToFraction(m_modFrom));
            m_endFraction = Finite(output->ToFraction(m_modTo));
            Flag(ParamModFrom);
            Flag(ParamModTo);
        }
        break;
    }
    case ParamModFrom:
    case ParamModTo: {
        const bool from = id == ParamModFrom;
        const double v = value.GetDouble();
        (from ? m_modFrom : m_modTo) = v;
        // The remembered pair keeps the physical value for a later switch of output, while the
        // fraction is what ComputeDeviceSettings works with.
        if (const CSignal* output = ModulatedSignal()) {
            m_pairs[m_outputType][from ? 0 : 1] = v;
            (from ? m_startFraction : m_endFraction) = Finite(output->ToFraction(v));
        }
        Flag(id);
        break;
    }
    case ParamCh0Offset:
        m_ch0Offset = value.GetDouble();
        m_ch0OffsetFraction = InputFraction(0, m_ch0Offset);
        break;
    case ParamAverages: m_averages = value.GetLong(); break;
    case ParamSpecPoints: m_specPoints = value.GetLong(); break;
    case ParamSamples: m_samples = value.GetLong(); break;
    case ParamSampleMask: m_sampleMask = value.GetLong(); break;
    case ParamCh2Gain: m_ch2Gain = value.GetLong(); break;
    case ParamCh0Gain: m_ch0Gain = value.GetLong(); break;
    case ParamAbortMode: m_abortMode = value.GetLong(); break;
    case ParamModTime:
        // A parameter file's time as the panel's field can show it.
        m_modTime = IsLoadingParameters() ? kModTimeRange.Hold(value.GetDouble()) : value.GetDouble();
        break;
    case ParamModRelValue: m_modRelValue = value.GetLong(); break;
    default: break;
    }
    // The output type has raised its own flag above if it really changed, and the data set cannot
    // be set from outside.
    if (id != ParamOutputType && id != ParamDataSet)
        Flag(id);
    // While parameters are loading, the flags only collect; the next ApplyParameters deals with
    // them together.
    if (!IsLoadingParameters())
        ApplyParameters();
}

// After a pass of ApplyParameters this returns the limited and rounded values, which can differ
// from those that were set. The data set pointer is lent; the block keeps ownership. An unknown id
// gives 0.
void CSpectroscopy::GetParameter(CFxValue& out, int id)
{
    switch (id) {
    case ParamSpecPosFrom: out = CFxValue(m_posFrom); break;
    case ParamSpecPosTo: out = CFxValue(m_posTo); break;
    case ParamSpecPoints: out = CFxValue(m_specPoints); break;
    case ParamOutputType: out = CFxValue(m_outputType); break;
    case ParamAverages: out = CFxValue(m_averages); break;
    case ParamModTime: out = CFxValue(m_modTime); break;
    case ParamModFrom: out = CFxValue(m_modFrom); break;
    case ParamModTo: out = CFxValue(m_modTo); break;
    case ParamModRelValue: out = CFxValue::FromBOOL(m_modRelValue != 0); break;
    case ParamSamples: out = CFxValue(m_samples); break;
    case ParamSampleMask: out = CFxValue(m_sampleMask); break;
    case ParamCh2Gain: out = CFxValue(m_ch2Gain); break;
    case ParamCh0Gain: out = CFxValue(m_ch0Gain); break;
    case ParamCh0Offset: out = CFxValue(m_ch0Offset); break;
    case ParamDataSet: out = CFxValue(static_cast<void*>(m_dataSet.get())); break;
    case ParamAbortMode: out = CFxValue(m_abortMode); break;
    default: out = CFxValue(0L); break;
    }
}

void CSpectroscopy::ParameterUnit(CString& out, int id, int component)
{
    out.Empty();
    switch (id) {
    case ParamSpecPosFrom:
    case ParamSpecPosTo:
        // Components 0 to 2 of a position match the first three output copies; the tip signal at
        // index 3 is no position axis.
        if (component >= 0 && component < 3)
            out = m_outputs[component].GetUnit().GetString();
        break;
    case ParamModTime: out = "s"; break;
    case ParamModFrom:
    case ParamModTo:
        if (const CSignal* output = ModulatedSignal())
            out = output->GetUnit().GetString();
        break;
    case ParamCh0Offset:
        if (const CSignal* input = InputCopy(0))
            out = input->GetUnit().GetString();
        break;
    default: break;
    }
}

const CFxTableEntry* CSpectroscopy::NameTable(int which)
{
    return PickTable(which, kParameters, kCommands, kEvents);
}

// The order is fixed. Limiting first keeps the divisor in the conversion at 1 or more, and reading
// back before notifying makes listeners see what the device will use. The first three steps may
// raise further flags; ApplyParameterChanges announces them and clears them at the end.
void CSpectroscopy::ApplyParameters()
{
    NormalizeParameters();
    ComputeDeviceSettings();
    ReadBackDeviceSettings();
    PushDeviceSettings();
    ApplyParameterChanges();
    WriteSpecInfo();
}

void CSpectroscopy::NormalizeParameters()
{
    // A corrected value is flagged even if the caller changed something else, so that its
    // listeners learn about the correction.
    auto limitLong = [this](long& value, long lo, long hi, int id) {
        const long limited = std::clamp(value, lo, hi);
        if (limited != value) {
            value = limited;
            Flag(id);
        }
    };
    auto limitDouble = [this](double& value, double lo, double hi, int id) {
        // A false result from ClampDouble is taken to mean that the value had to be limited.
        if (!ClampDouble(value, lo, hi))
            Flag(id);
    };

    limitLong(m_averages, 1, 1024, ParamAverages);
    // More averages outstanding than the new total makes no sense, so the count goes back to 0.
    if (m_averagesRemaining > m_averages)
        m_averagesRemaining = 0;
    // The minimum of 2 keeps m_samples - 1, the divisor for step size and step time, from becoming
    // zero.
    limitLong(m_samples, 2, 1024, ParamSamples);
    limitLong(m_specPoints, 1, 1024, ParamSpecPoints);

    // An empty mask becomes 1, which is input 0, and the bit of input 1 is always removed: 7
    // becomes 5.
    const long mask = m_sampleMask == 0 ? 1 : m_sampleMask;
    if ((mask & ~2L) != m_sampleMask) {
        m_sampleMask = mask & ~2L;
        Flag(ParamSampleMask);
    }
    if (m_modTime < 0.0) {
        m_modTime = 0.0;
        Flag(ParamModTime);
    }
    limitDouble(m_startFraction, -1.0, 1.0, ParamModFrom);
    limitDouble(m_endFraction, -1.0, 1.0, ParamModTo);

    // In relative mode the ramp is added to the present tip potential, so the sum has to stay
    // within -1 to 1. With the potential at 0.4, a ramp end of 0.8 would reach 1.2 and is cut to
    // 0.6. Without a measuring block the potential counts as 0.
    if (m_outputType == 1 && m_modRelValue == 1) {
        CFxValue aOut0(0.0);
        const double potential = m_system ? m_system->GetValue(aOut0, CMeassureSystem::ParamAOut0).GetDouble() : 0.0;
        const double a = m_system ? Finite(m_outputs[kTip].ToFraction(potential)) : 0.0;
        auto keepInside = [a, this](double& fraction, int id) {
            if (a + fraction > 1.0) {
                fraction = 1.0 - a;
                Flag(id);
            } else if (a + fraction < -1.0) {
                fraction = -1.0 - a;
                Flag(id);
            }
        };
        keepInside(m_startFraction, ParamModFrom);
        keepInside(m_endFraction, ParamModTo);
    }

    // Positions may use 99.9 % of an output's full scale: a full scale of 50 allows 49.95 to
    // either side.
    const CVector3 limit(0.999 * m_outputs[0].FromFraction(1.0), 0.999 * m_outputs[1].FromFraction(1.0),
                         0.999 * m_outputs[kZ].FromFraction(1.0));
    auto limitPosition = [&](CVector3& position, int id) {
        const CVector3 before = position;
        // The limits apply on the axes after the scan correction, so the position is converted
        // before it is compared.
        CVector3 p = ToSkewAxes(position, m_scanCorrRotX, m_scanCorrRotY);
        // Only a position that is out of range is converted back. One inside keeps its exact
        // digits, so it is neither altered by rounding nor flagged below.
        if (std::fabs(p.x) > limit.x || std::fabs(p.y) > limit.y) {
            if (std::fabs(p.x) > limit.x)
                p.x = std::copysign(limit.x, p.x);
            if (std::fabs(p.y) > limit.y)
                p.y = std::copysign(limit.y, p.y);
            const CVector3 back = FromSkewAxes(p, m_scanCorrRotX, m_scanCorrRotY);
            position.x = back.x;
            position.y = back.y;
        }
        if (std::fabs(p.z) > limit.z) {
            // The excess found on the converted z is taken off the original z, towards zero.
            const double excess = std::fabs(p.z) - limit.z;
            position.z += position.z > 0.0 ? -excess : excess;
        }
        if (position.x != before.x || position.y != before.y || position.z != before.z)
            Flag(id);
    };
    limitPosition(m_posFrom, ParamSpecPosFrom);
    limitPosition(m_posTo, ParamSpecPosTo);

    if (m_ch0Gain < 0) {
        m_ch0Gain = 0;
        Flag(ParamCh0Gain);
    }
    limitDouble(m_ch0OffsetFraction, -1.0, 1.0, ParamCh0Offset);
    if (m_ch2Gain < 0) {
        m_ch2Gain = 0;
        Flag(ParamCh2Gain);
    }
}

// Marks a setting for writing only when its number differs, so a parameter change that rounds to
// the same integer causes no traffic to the device.
void CSpectroscopy::SetAttribute(int& field, int value, UINT bit)
{
    if (field != value) {
        field = value;
        m_attrFlags |= bit;
    }
}

// Computes a setting only if a parameter it depends on is flagged. Code that changes a parameter
// must therefore flag it; otherwise the old setting stays, and ReadBackDeviceSettings puts the old
// value back into the parameter.
void CSpectroscopy::ComputeDeviceSettings()
{
    SDeviceSettings& d = m_device;
    // A ramp of n samples has n - 1 steps, so 128 samples give 127.
    const double steps = static_cast<double>(m_samples - 1);
    if (Flagged(ParamOutputType))
        SetAttribute(d.output, static_cast<int>(m_outputType), kAttrOutput);
    if (Flagged(ParamSamples))
        SetAttribute(d.samples, static_cast<int>(m_samples), kAttrSamples);
    if (Flagged(ParamSampleMask))
        SetAttribute(d.sampleMask, static_cast<int>(m_sampleMask), kAttrSampleMask);
    if (Flagged(ParamModRelValue))
        SetAttribute(d.relativeMode, static_cast<int>(m_modRelValue), kAttrRelativeMode);
    if (Flagged(ParamModFrom))
        SetAttribute(d.start, Clamped16(m_startFraction * 32767.0), kAttrStart);
    // The step depends on both ends and on the sample count. From 0 to 0.5 with 128 samples it is
    // 0.5 / 127 * 32767 = 129.004, rounded to 129.
    if (AnyFlagged({ParamModFrom, ParamModTo, ParamSamples}))
        SetAttribute(d.stepPerSample, Clamped16((m_endFraction - m_startFraction) / steps * 32767.0),
                     kAttrStepPerSample);
    if (AnyFlagged({ParamModTime, ParamSamples, ParamSampleMask})) {
        // The number of recorded inputs among the lowest eight; mask 5 gives 2.
        const int inputs = std::popcount(static_cast<unsigned>(m_sampleMask) & 0xFFu);
        int t = RoundToInt(m_modTime * 1000000.0 / steps);
        // A step cannot be shorter than the transfer of one byte for each recorded input. At 270
        // microseconds per byte and one input, 0.01 s over 127 steps would be 79 and is raised to
        // 270, so the time read back becomes 0.03429 s.
        t = std::max(t, m_microsecondsPerByte * inputs);
        // Steps longer than 32767 microseconds are stored as a negative count of 50 microsecond
        // units. For 10 s and 128 samples, 78740 is too large, so the setting becomes -200000 /
        // 127, rounded to -1575. The limit of -32767 allows about 1.64 s per step.
        if (t > 32767)
            t = std::max(RoundToInt(m_modTime * -20000.0 / steps), -32767);
        SetAttribute(d.timePerStep, t, kAttrTimePerStep);
    }
    if (Flagged(ParamCh0Offset))
        SetAttribute(d.ch0Offset, Clamped16(m_ch0OffsetFraction * 32767.0), kAttrCh0Offset);
    // The device setting ends at 8. A higher gain is brought down to that in the parameter as well
    // when the settings are read back.
    if (Flagged(ParamCh0Gain))
        SetAttribute(d.ch0Gain, static_cast<int>(std::clamp(m_ch0Gain, 0L, 8L)), kAttrCh0Gain);
    if (Flagged(ParamCh2Gain))
        SetAttribute(d.ch2Gain, static_cast<int>(std::clamp(m_ch2Gain, 0L, 8L)), kAttrCh2Gain);
}

// Replaces the parameters by what the integer settings really stand for, and flags those that
// move. A value that already matches raises no flag and so causes no notice.
void CSpectroscopy::ReadBackDeviceSettings()
{
    const SDeviceSettings& d = m_device;
    const double steps = static_cast<double>(m_samples - 1);
    auto takeDouble = [this](double& stored, double value, int id) {
        if (stored != value) {
            stored = value;
            Flag(id);
        }
    };
    auto takeLong = [this](long& stored, long value, int id) {
        if (stored != value) {
            stored = value;
            Flag(id);
        }
    };
    // The sign selects the unit: 7874 over 127 steps gives 0.999998 s for a requested 1 s, and
    // -1575 gives 10.00125 s for a requested 10 s.
    takeDouble(m_modTime, d.timePerStep >= 0 ? steps * d.timePerStep * 0.000001 : steps * d.timePerStep * -0.00005,
               ParamModTime);
    takeDouble(m_startFraction, d.start / 32767.0, ParamModFrom);
    // The end follows from the rounded start and whole steps. With start 0 and a step of 129 over
    // 127 steps it is 16383 / 32767, slightly below the requested 0.5.
    takeDouble(m_endFraction, m_startFraction + steps * d.stepPerSample / 32767.0, ParamModTo);
    takeLong(m_ch2Gain, d.ch2Gain, ParamCh2Gain);
    takeLong(m_ch0Gain, d.ch0Gain, ParamCh0Gain);
    takeLong(m_sampleMask, d.sampleMask, ParamSampleMask);
    takeLong(m_samples, d.samples, ParamSamples);
    takeLong(m_modRelValue, d.relativeMode, ParamModRelValue);
    takeLong(m_outputType, d.output, ParamOutputType);
    takeDouble(m_ch0OffsetFraction, d.ch0Offset / 32767.0, ParamCh0Offset);
}

void CSpectroscopy::PushDeviceSettings()
{
    // Before the net is ready the attribute flags stay set, so settings computed up to then are
    // written by a later pass.
    if (!GetNet() || !GetNet()->IsReady())
        return;
    if (m_link) {
        const SDeviceSettings& d = m_device;
        auto write = [this](UINT bit, BYTE code, int value) {
            if (m_attrFlags & bit)
                m_link->WriteAttribute(code, value, 0, -1);
        };
        write(kAttrOutput, kCodeOutput, d.output);
        write(kAttrStart, kCodeStart, d.start);
        write(kAttrStepPerSample, kCodeStepPerSample, d.stepPerSample);
        write(kAttrRelativeMode, kCodeRelativeMode, d.relativeMode);
        write(kAttrTimePerStep, kCodeTimePerStep, d.timePerStep);
        write(kAttrSampleMask, kCodeSampleMask, d.sampleMask);
        write(kAttrSamples, kCodeSamples, d.samples);
        // Gain and offset of input 0 go out as a pair, gain first, even if just one of them
        // changed.
        if (m_attrFlags & (kAttrCh0Gain | kAttrCh0Offset)) {
            m_link->WriteAttribute(kCodeCh0Gain, d.ch0Gain, 0, -1);
            m_link->WriteAttribute(kCodeCh0Offset, d.ch0Offset, 0, -1);
        }
    }
    m_attrFlags = 0;
}

// Starts the search at -1 and continues after each hit until the result is negative. The list is
// empty without a data set, so loops over it may use m_dataSet without testing it.
std::vector<int> CSpectroscopy::SpecChannels() const
{
    std::vector<int> channels;
    if (!m_dataSet)
        return channels;
    for (int c = m_dataSet->FindNextChannelById(1, -1); c >= 0; c = m_dataSet->FindNextChannelById(1, c))
        channels.push_back(c);
    return channels;
}

// The input is not checked and must be 0 to 7. An empty vector marks an input that is not
// recorded.
std::vector<double>& CSpectroscopy::Accumulator(bool forward, int input)
{
    return forward ? m_forward[input] : m_backward[input];
}

// The range carries a sign: a ramp from 2 down to -1 gives minimum 2 and range -3.
void CSpectroscopy::SetPointsDimension(CDataBuffer* buffer) const
{
    const CSignal* output = ModulatedSignal();
    if (!output)
        return;
    buffer->SetDimName(0, output->GetDisplayName().GetString());
    buffer->SetDimUnit(0, output->GetUnit().GetString());
    buffer->SetDimMin(0, m_modFrom);
    buffer->SetDimRange(0, m_modTo - m_modFrom);
}

void CSpectroscopy::SetValueDimension(CDataBuffer* buffer, int frame) const
{
    const CSignal* input = InputCopy(frame);
    if (!input)
        return;
    buffer->SetDimName(2, input->GetDisplayName().GetString());
    buffer->SetDimUnit(2, input->GetUnit().GetString());
    // Inputs 0 and 2 have an adjustable gain, and input 0 alone has an offset.
    const long gain = frame == 0 ? m_ch0Gain : (frame == 2 ? m_ch2Gain : 0);
    const double range = GainRange(*input, gain);
    buffer->SetDimRange(2, range);
    // The range is centred on the offset: a range of 20 with offset 3 starts at -7 and ends at 13.
    buffer->SetDimMin(2, (frame == 0 ? m_ch0Offset : 0.0) - range / 2.0);
}

// Does nothing if the frame already has a buffer, so recorded data is kept. A line holds the
// samples of one ramp, and there is one line per spectroscopy point; both counts are limited to
// 1024 beforehand and fit a WORD.
void CSpectroscopy::CreateFrameBuffer(int channel, int frame)
{
    if (!m_dataSet || m_dataSet->GetBuffer(channel, frame))
        return;
    m_dataSet->CreateBuffer(channel, frame, static_cast<WORD>(m_samples), static_cast<WORD>(m_specPoints), 0);
    CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame);
    if (!buffer)
        return;
    SetPointsDimension(buffer);
    buffer->SetDimName(1, "SpecPoint");
    buffer->SetDimUnit(1, "");
    buffer->SetDimMin(1, 0.0);
    buffer->SetDimRange(1, static_cast<double>(m_specPoints));
    SetValueDimension(buffer, frame);
}

// Brings the buffers and accumulators in line with the flagged parameters and notifies the
// listeners. Physical values are recomputed from their fractions ahead of their own notices, so a
// listener reads the final number.
void CSpectroscopy::ApplyParameterChanges()
{
    const std::vector<int> channels = SpecChannels();
    // Visits the existing buffers of both channels and skips frames without one. The frame passed
    // on is the input id.
    auto forEachBuffer = [&](const auto& action) {
        for (int channel : channels)
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame)
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame))
                    action(buffer, frame);
    };
    const WORD points = static_cast<WORD>(m_samples);
    const WORD lines = static_cast<WORD>(m_specPoints);

    if (AnyFlagged({ParamSamples, ParamSpecPoints}))
        forEachBuffer([&](CDataBuffer* buffer, int) {
            if (buffer->GetPoints() != points || buffer->GetLines() != lines)
                buffer->Resize(points, lines, 0);
        });
    if (Flagged(ParamCh0Offset)) {
        m_ch0Offset = InputValue(0, m_ch0OffsetFraction);
        NotifyValue(ParamCh0Offset);
    }
    if (Flagged(ParamCh0Gain))
        NotifyValue(ParamCh0Gain);
    if (Flagged(ParamCh2Gain)) {
        NotifyValue(ParamCh2Gain);
        forEachBuffer([&](CDataBuffer* buffer, int frame) {
            if (frame == 2)
                SetValueDimension(buffer, frame);
        });
    }
    // Has to follow the update of m_ch0Offset above, because SetValueDimension centres the axis on
    // it.
    if (AnyFlagged({ParamCh0Gain, ParamCh0Offset}))
        forEachBuffer([&](CDataBuffer* buffer, int frame) {
            if (frame == 0)
                SetValueDimension(buffer, frame);
        });
    if (Flagged(ParamSpecPosFrom))
        NotifyValue(ParamSpecPosFrom);
    if (Flagged(ParamSpecPosTo))
        NotifyValue(ParamSpecPosTo);
    // Both ends are updated before either is announced, so a listener that reads the whole ramp
    // does not get one old end and one new.
    if (const CSignal* output = ModulatedSignal()) {
        if (Flagged(ParamModFrom))
            m_modFrom = output->FromFraction(m_startFraction);
        if (Flagged(ParamModTo))
            m_modTo = output->FromFraction(m_endFraction);
    }
    const bool knownType = ModulatedSignal() != nullptr;
    if (Flagged(ParamOutputType))
        NotifyValue(ParamOutputType);
    if (Flagged(ParamModFrom)) {
        if (knownType)
            m_pairs[m_outputType][0] = m_modFrom;
        NotifyValue(ParamModFrom);
    }
    if (Flagged(ParamModTo)) {
        if (knownType)
            m_pairs[m_outputType][1] = m_modTo;
        NotifyValue(ParamModTo);
    }
    if (Flagged(ParamModTime))
        NotifyValue(ParamModTime);
    if (Flagged(ParamModRelValue))
        NotifyValue(ParamModRelValue);
    if (Flagged(ParamAverages))
        NotifyValue(ParamAverages);
    if (Flagged(ParamSpecPoints)) {
        forEachBuffer([&](CDataBuffer* buffer, int) { buffer->SetDimRange(1, static_cast<double>(m_specPoints)); });
        NotifyValue(ParamSpecPoints);
    }
    if (Flagged(ParamAbortMode))
        NotifyValue(ParamAbortMode);
    if (Flagged(ParamSamples)) {
        // Sums gathered with another sample count cannot be continued, so accumulators in use
        // restart at zero in the new length. Empty ones belong to inputs that are not recorded and
        // stay empty.
        for (int input = 0; input < 8; ++input)
            for (std::vector<double>* acc : {&m_forward[input], &m_backward[input]})
                if (!acc->empty())
                    acc->assign(static_cast<size_t>(m_samples), 0.0);
        NotifyValue(ParamSamples);
    }
    if (Flagged(ParamSampleMask)) {
        // The bound of 31 keeps the shift inside a 32-bit long.
        auto recorded = [this](int input) { return input >= 0 && input < 31 && (m_sampleMask & (1L << input)) != 0; };
        for (int channel : channels) {
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame) {
                const bool present = m_dataSet->GetBuffer(channel, frame) != nullptr;
                // With mask 5, frames 0 and 2 get a buffer if they lack one, and the others lose
                // theirs. Buffers that remain recorded keep their data.
                if (recorded(frame) && !present)
                    CreateFrameBuffer(channel, frame);
                else if (!recorded(frame) && present)
                    m_dataSet->RemoveFrame(channel, frame);
            }
        }
        for (int input = 0; input < 8; ++input) {
            for (std::vector<double>* acc : {&m_forward[input], &m_backward[input]}) {
                // An accumulator already in use keeps its sums when the mask changes around it.
                if (recorded(input) && acc->empty())
                    acc->assign(static_cast<size_t>(m_samples), 0.0);
                else if (!recorded(input))
                    acc->clear();
            }
        }
        NotifyValue(ParamSampleMask);
    }
    // Data taken with another output or ramp does not fit the new axis, so it is zeroed. This
    // comes after the mask step, so newly created buffers are covered too.
    if (AnyFlagged({ParamOutputType, ParamModFrom, ParamModTo}))
        forEachBuffer([&](CDataBuffer* buffer, int) {
            buffer->Fill(0);
            SetPointsDimension(buffer);
        });
    // Cleared last, since the steps above test the same flags repeatedly.
    m_paramFlags = 0;
}

// Mask 1 records input 0, and mask 5 adds input 2. Any one of the three conditions is enough for
// 5. The result overwrites a mask that was set by hand.
void CSpectroscopy::DeriveSampleMask()
{
    long mask = 1;
    const LONG headType = m_system ? PeerLong(m_system, CMeassureSystem::ParamHeadType) : 0;
    // Compares the mode as a range, so it depends on the order of the mode constants: a mode
    // numbered between these two is included.
    if (headType == CMeassureSystem::HeadTypeDfm7 && m_spmMode >= CMeassureSystem::ModePhaseContrast &&
        m_spmMode <= CMeassureSystem::ModeConstPhase)
        mask = 5;
    // Bit 4 of the scan block's own mask stands for input 2, so spectroscopy follows the scan in
    // these two modes.
    if ((m_spmMode == CMeassureSystem::ModeStatic || m_spmMode == CMeassureSystem::ModeDynamic) && m_scan &&
        (PeerLong(m_scan, CTipScan::ParamSampleMask) & 4) != 0)
        mask = 5;
    if (m_system && PeerLong(m_system, CMeassureSystem::ParamEnableAIn2) != 0)
        mask = 5;
    m_sampleMask = mask;
    Flag(ParamSampleMask);
    ApplyParameters();
}

// Called when the scale of input 0 may have changed. The range is first set centred on 0; the
// flags raised below then make ApplyParameters set it again with the offset included.
void CSpectroscopy::UpdateCh0Range()
{
    if (m_dataSet) {
        if (const CSignal* input = InputCopy(0)) {
            const double range = GainRange(*input, m_ch0Gain);
            for (int channel : SpecChannels()) {
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, 0)) {
                    buffer->SetDimRange(2, range);
                    buffer->SetDimMin(2, -range / 2.0);
                }
            }
        }
    }
    // The physical offset is kept and its fraction follows the new scale; ApplyParameters may
    // still limit or round it.
    m_ch0OffsetFraction = InputFraction(0, m_ch0Offset);
    Flag(ParamCh0Gain);
    Flag(ParamCh0Offset);
    ApplyParameters();
}

// Sets the range for gain 0 first; the flag for the gain then makes ApplyParameters set it again
// with m_ch2Gain.
void CSpectroscopy::UpdateCh2Range()
{
    if (m_dataSet) {
        if (const CSignal* input = InputCopy(2)) {
            const double range = GainRange(*input, 0);
            for (int channel : SpecChannels()) {
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, 2)) {
                    buffer->SetDimRange(2, range);
                    buffer->SetDimMin(2, -range / 2.0);
                }
            }
        }
    }
    Flag(ParamCh2Gain);
    ApplyParameters();
}

void CSpectroscopy::OnApplicationEvent(CEventInfo* info)
{
    if (info->GetId() == CAppServices::kSimulationSwitched)
        DeriveSampleMask();
}

void CSpectroscopy::OnSystemParameterChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        // The calibration and its signals go with the block that owns them.
        RemoveCalibrationListeners();
        // From here on the tests for a null m_system elsewhere apply: the tip potential counts as
        // 0 and the head type is read as 0.
        m_system = nullptr;
        return;
    }
    if (info->GetId() != NotifyValueChanged || !m_system)
        return;
    switch (ParameterIdOf(info)) {
    case CMeassureSystem::ParamAOut0:
        // The permitted ramp depends on the tip potential in this mode, so both ends are checked
        // again. Flagging them also zeroes the recorded buffers.
        if (m_outputType == 1 && m_modRelValue == 1) {
            Flag(ParamModFrom);
            Flag(ParamModTo);
            ApplyParameters();
        }
        break;
    // A change of head type returns the ramp, gains and sampling to their defaults, including
    // sample mask 1.
    case CMeassureSystem::ParamHeadType: SetDefaults(); break;
    case CMeassureSystem::ParamSPMMode:
        m_spmMode = PeerLong(m_system, CMeassureSystem::ParamSPMMode);
        DeriveSampleMask();
        break;
    case CMeassureSystem::ParamEnableAIn2: DeriveSampleMask(); break;
    default: break;
    }
}

void CSpectroscopy::OnScanParameterChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        // DeriveSampleMask tests this pointer and then leaves the scan's mask out of its decision.
        m_scan = nullptr;
        return;
    }
    if (info->GetId() == NotifyValueChanged && ParameterIdOf(info) == CTipScan::ParamSampleMask)
        DeriveSampleMask();
}

void CSpectroscopy::OnCalibrationChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_calibration = nullptr;
        return;
    }
    if (info->GetId() != CScanHeadCalibration::kScanRotationChanged || !m_calibration)
        return;
    // The new correction also enters the position limits the next time ApplyParameters runs.
    m_scanCorrRotX = m_calibration->GetScanCorrRotX();
    m_scanCorrRotY = m_calibration->GetScanCorrRotY();
    WriteSpecInfo();
}

// The signal must already carry the new scale. This only prepares the fractions and flags; the
// caller has to run ApplyParameters afterwards.
void CSpectroscopy::OnModulatedSignalChanged(const CSignal& signal)
{
    if (m_dataSet) {
        for (int channel : SpecChannels()) {
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame) {
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame)) {
                    buffer->SetDimName(0, signal.GetDisplayName().GetString());
                    buffer->SetDimUnit(0, signal.GetUnit().GetString());
                }
            }
        }
    }
    NotifyUnit(ParamModFrom);
    NotifyUnit(ParamModTo);
    // The physical ramp is kept and its fractions move: an end of 5 is 0.5 at full scale 10 and
    // 0.25 at full scale 20, with zero at 0.
    m_startFraction = Finite(signal.ToFraction(m_modFrom));
    m_endFraction = Finite(signal.ToFraction(m_modTo));
    Flag(ParamModFrom);
    Flag(ParamModTo);
}

// Updates the local copy before anything is computed from it. A sender that is no signal, or an
// output without a copy, is ignored.
void CSpectroscopy::OnOutputSignalChanged(CEventInfo* info)
{
    const auto* signal = dynamic_cast<const CSignal*>(info->GetSender());
    if (info->GetId() == NotifyDestroyed || !signal)
        return;
    const int index = CopyIndexOf(signal->GetId());
    if (index < 0)
        return;
    m_outputs[index].Assign(*signal);
    if (info->GetId() != CSignal::kChanged)
        return;
    NotifyUnit(ParamSpecPosFrom);
    NotifyUnit(ParamSpecPosTo);
    if (index == kZ && m_outputType == 0)
        OnModulatedSignalChanged(m_outputs[index]);
    if (index == kTip) {
        if (m_outputType == 1)
            OnModulatedSignalChanged(m_outputs[index]);
    } else {
        // Outputs 0 to 2 set the limits of the positions, so a new scale there means checking both
        // positions again. The tip output has no part in them.
        Flag(ParamSpecPosFrom);
        Flag(ParamSpecPosTo);
    }
    ApplyParameters();
}

void CSpectroscopy::OnInputSignalChanged(CEventInfo* info)
{
    // The callback handles inputs 0 and 2, the ones whose gain or offset the block controls. Their
    // range is updated before the unit is announced.
    HandleInputSignalNotice(info, m_inputs, m_dataSet.get(), SpecChannels(), EInputLabelOrder::NameFirst, [this](int id) {
        if (id == 0) {
            UpdateCh0Range();
            NotifyUnit(ParamCh0Offset);
        }
        else if (id == 2) {
            UpdateCh2Range();
            NotifyUnit(ParamCh2Gain);
        }
    });
}
