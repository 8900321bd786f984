/*
 * Turns the scan parameters into device values, writes them to the electronics and starts, chains
 * and stops the frames of a scan. Parameter changes, peer notices and calibration notices set
 * flags in m_geometry and end in RunUpdateCycle, which clamps, derives, sends and reports the
 * values. Commands drive m_frameState; while a frame runs they mostly leave requests
 * (m_pendingFrame, m_stopAtEnd, m_startAfterStop, m_capturePending) for the frame's end. The
 * calibration is subscribed in the constructor, the device and the peer blocks in Connect, and the
 * modes and signals read from them are kept as copies that their notices refresh.
 */
#include "control/TipScan.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FeedbackControl.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/InputSignalNotice.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "panels/ScanConfigDlg.h"
#include "panels/ScanPanel.h"

namespace
{
// A new parameter needs a row here, before the closing zero entry, and its own cases in
// SetParameter and GetParameter. DataSet has no case in SetParameter, so it can only be read.
const CFxTableEntry kParameters[] = {
    {CTipScan::ParamScanRange, "ScanRange", CFxValue::KindVector, 0},
    {CTipScan::ParamScanOffset, "ScanOffset", CFxValue::KindVector, 0},
    {CTipScan::ParamScanRotation, "ScanRotation", CFxValue::KindVector, 0},
    {CTipScan::ParamScanTime, "ScanTime", CFxValue::KindVector, 0},
    {CTipScan::ParamDatapoints, "Datapoints", CFxValue::KindVector, 0},
    {CTipScan::ParamDataSet, "DataSet", CFxValue::KindPointer, 1},
    {CTipScan::ParamSampleMask, "SampleMask", CFxValue::KindLong, 0},
    {CTipScan::ParamChRegOutGain, "ChRegOutGain", CFxValue::KindLong, 0},
    {CTipScan::ParamChRegErrorGain, "ChRegErrorGain", CFxValue::KindLong, 0},
    {CTipScan::ParamCh2Gain, "Ch2Gain", CFxValue::KindLong, 0},
    {CTipScan::ParamAutoZMode, "AutoZMode", CFxValue::KindLong, 0},
    {CTipScan::ParamMeasureMask, "MeasureMask", CFxValue::KindLong, 0},
    {CTipScan::ParamScanMode, "ScanMode", CFxValue::KindLong, 0},
    {CTipScan::ParamOverScanEnable, "OverScanEnbale", CFxValue::KindBool, 0},
    {CTipScan::ParamOverScanSize, "OverScanSize", CFxValue::KindDouble, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kCommands[] = {
    {CTipScan::CmdStartFrameUp, "Start frame up", 0, 0},
    {CTipScan::CmdStartFrameDown, "Start frame down", 0, 0},
    {CTipScan::CmdStartScanning, "Start scanning", 0, 0},
    {CTipScan::CmdStopScanning, "Stop scanning", 0, 0},
    {CTipScan::CmdFinishScanning, "Finish scanning", 0, 0},
    {CTipScan::CmdCaptureDataSet, "Capture DataSet", 0, 0},
    {CTipScan::CmdAbortCapturing, "Abort Capturing", 0, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kEvents[] = {
    {CTipScan::EventFrameUpStarted, "FrameUp started", 0, 0},
    {CTipScan::EventFrameDownStarted, "FrameDown started", 0, 0},
    {CTipScan::EventFrameFinished, "Frame finished", 0, 0},
    {CTipScan::EventScanStarted, "Scan started", 0, 0},
    {CTipScan::EventScanFinished, "Scan finished", 0, 0},
    {CTipScan::EventCaptureStarted, "Capture started", 0, 0},
    {CTipScan::EventCaptureFinished, "Capture finished", 0, 0},
    {CTipScan::EventCaptureAborted, "Capture aborted", 0, 0},
    {0, nullptr, 0, 0},
};

// MeassureSystem's and FeedbackControl's parameters the block follows.


} // namespace

// The system block has to be in the net before this block is built, because Connect uses m_system
// but does not search for it. Without a calibration the constructor leaves early: m_inputs stays
// empty and the rotation corrections keep their initial values.
CTipScan::CTipScan(DWORD kind, const CStringValue& name) : CFxFactoryBlock(kind, name)
{
    if (CFxNet* net = GetAppFxNet())
        m_system = dynamic_cast<CMeassureSystem*>(net->FindBlock(kMeassureSystem));
    if (m_system)
        m_calibration = m_system->GetCalibration();
    if (!m_calibration)
        return;

    // Three output signals, one per axis, are followed, and as many input signals as the
    // calibration reports.
    const int inputs = m_calibration->GetInputCount();
    m_calibrationSubscriptions.Subscribe(m_calibration, CEventListener(this, &CTipScan::OnCalibrationEvent),
                                         CCalibrationSubscriptions::FirstIds(3),
                                         CEventListener(this, &CTipScan::OnOutputSignalEvent),
                                         CCalibrationSubscriptions::FirstIds(inputs),
                                         CEventListener(this, &CTipScan::OnInputSignalEvent));
    // A negative count is treated as zero, since resize would take it as a huge unsigned size.
    m_inputs.resize(inputs > 0 ? inputs : 0);
    for (int id = 0; id < inputs; ++id) {
        auto copy = std::make_unique<CSignal>();
        m_calibration->GetInputSignal(*copy, id);
        m_inputs[id] = std::move(copy);
    }
    // The index in m_axis is the signal's id: 0 for x, 1 for y, 2 for z. OnOutputSignalEvent and
    // ParameterUnit rely on this.
    for (int id = 0; id < 3; ++id)
        m_calibration->GetOutputSignal(m_axis[id], id);
    m_geometry.scanCorrRotX = m_calibration->GetScanCorrRotX();
    m_geometry.scanCorrRotY = m_calibration->GetScanCorrRotY();
}

// The listeners go first, so that no notice reaches signal copies or a panel that are already
// gone. The data set goes last, after the panel is destroyed and the device is unbound.
CTipScan::~CTipScan()
{
    RemovePeerListeners();
    RemoveCalibrationListeners();
    m_inputs.clear();

    DestroyPanel();
    if (IsActive())
        Stop();
    if (m_device) {
        UnbindDevice(m_device);
        m_device = nullptr;
    }
    m_dataSet.reset();
}

// m_system stays set here; RemoveCalibrationListeners clears it together with the calibration.
void CTipScan::RemovePeerListeners()
{
    m_feedbackSubscription.Reset();
    m_feedback = nullptr;
    m_systemSubscription.Reset();
}

// Runs in the destructor and also when the system block reports its end. Clearing m_system makes
// Connect and AdaptSampleMask skip their system part from then on.
void CTipScan::RemoveCalibrationListeners()
{
    m_calibrationSubscriptions.Reset();
    m_calibration = nullptr;
    m_system = nullptr;
}

// The data set is created before the base class and the panel get this block, so a read of
// ParamDataSet from either finds a valid pointer.
void CTipScan::SetFactory(CFxBlockFactory* factory)
{
    m_dataSet = std::make_unique<CDataSet>();
    CFxFactoryBlock::SetFactory(factory);
    auto* panel = new CScanPanel(this, GetAppMainWnd());
    AttachPanel(panel);
}

int CTipScan::ShowConfigDialog()
{
    CScanConfigDlg dialog(this, GetAppMainWnd());
    return static_cast<int>(dialog.DoModal());
}

// Does nothing on an active block. The peers' modes are read again at each real connect, and
// before AdaptSampleMask, which picks the mask from m_headType and m_operatingMode.
BOOL CTipScan::Connect()
{
    if (IsActive())
        return TRUE;
    CFxFactoryBlock::Connect();

    // Binds once: Disconnect leaves m_device set, so a later Connect skips this part and the
    // throughput is not asked for again.
    if (!m_device && GetFactory()) {
        m_device = GetFactory()->GetDevice();
        if (m_device) {
            UpdateMicrosecondsPerByte();
            BindDevice(m_device, CEventListener(this, &CTipScan::OnDeviceEvent),
                       {{kReplyScanLine, CEventListener(this, &CTipScan::OnScanLineBlock)},
                        {kReplySimulatorLine, CEventListener(this, &CTipScan::OnSimulatorLineBlock)},
                        {kReplyZOffset, CEventListener(this, &CTipScan::OnZOffsetReply)}});
        }
    }
    if (m_system) {
        if (!m_systemSubscription.IsSubscribed())
            m_systemSubscription.Subscribe(m_system, CEventListener(this, &CTipScan::OnSystemParameterChanged));
        m_workMode = PeerLong(m_system, CMeassureSystem::ParamWorkMode);
        m_operatingMode = PeerLong(m_system, CMeassureSystem::ParamSPMMode);
        m_headType = PeerLong(m_system, CMeassureSystem::ParamHeadType);
    }
    // A feedback block that was not found, or that has reported its end, is searched for again at
    // the next Connect.
    if (!m_feedback) {
        if (CFxNet* net = GetAppFxNet())
            m_feedback = dynamic_cast<CFeedbackControl*>(net->FindBlock(kFeedbackControl));
        m_feedbackSubscription.Subscribe(m_feedback, CEventListener(this, &CTipScan::OnFeedbackParameterChanged));
    }
    if (m_feedback)
        m_loopMode = PeerLong(m_feedback, CFeedbackControl::ParamFeedbackMode);
    AdaptSampleMask();
    UpdateErrorChannelRange();
    return TRUE;
}

// The stop command is triggered before the base class disconnects, while the block still counts as
// active. The device binding and the peer subscriptions are kept for the next Connect.
BOOL CTipScan::Disconnect()
{
    if (IsActive()) {
        Trigger(CmdStopScanning);
        CFxFactoryBlock::Disconnect();
    }
    return TRUE;
}

void CTipScan::UpdateMicrosecondsPerByte()
{
    // A link that reports no throughput keeps the previous rate.
    const int throughput = m_device ? m_device->GetThroughput() : 0;
    // Time per byte in whole microseconds plus a fixed 5: a throughput of 250000 gives 4 + 5 = 9,
    // and 300000 gives 3.33, rounded to 3, so 8. Without a device the throughput counts as 0,
    // which also avoids the division by zero.
    if (throughput > 0)
        m_geometry.microsecondsPerByte = RoundToInt(1.0 / throughput * 1000000.0) + 5;
}

// The peer must not be null; the callers test their pointer first.
LONG CTipScan::PeerLong(CFxBlock* peer, int id) const
{
    CFxValue value(0L);
    return peer->GetValue(value, id).GetLong();
}

// Also runs when the head type changes, so the user's settings for these values are lost then.
// Setting all modified and dirty flags makes the update cycle report and send even those values
// that happen to equal the old ones.
void CTipScan::SetDefaults()
{
    m_geometry.rotation = CVector3(0.0, 0.0, 0.0);
    m_geometry.scanTime = CVector3(0.2, 0.2, 0.0);
    m_geometry.datapoints = CVector3(256.0, 256.0, 0.0);
    m_geometry.sampleMask = 3;
    m_geometry.measureMask = 1;
    m_geometry.errorGain = 4;
    m_geometry.outGain = 0;
    m_geometry.ch2Gain = 0;
    m_geometry.autoZMode = 1;
    m_scanMode = 0;
    m_geometry.miniSteps.x = 1.0;
    m_geometry.miniSteps.y = 1.0;
    m_geometry.overScanSize = 0.15;
    m_geometry.overScanEnabled = FALSE;
    m_geometry.SetAllModified(TRUE);
    m_geometry.SetAllDirty(TRUE);
    RunUpdateCycle();
}

// Range, offset and rotation are flagged only when the vector really differs; the other parameters
// are flagged at each call. An unknown id stores nothing but still runs the update cycle.
void CTipScan::SetParameter(int id, const CFxValue& value)
{
    CScanGeometry& g = m_geometry;
    CVector3 vector;
    // Returns true only for a changed vector, which the rotation case uses to decide whether the
    // radians have to be computed again.
    auto setVector = [&](CVector3& stored, UINT bit) {
        value.GetVector(vector);
        if (vector == stored)
            return false;
        stored = vector;
        g.modifiedFlags |= bit;
        return true;
    };
    // A parameter file's line time and points, x and y, as the panel's field can show them.
    auto holdToField = [this](CVector3& stored, const CFieldRange& range) {
        if (!IsLoadingParameters())
            return;
        stored.x = range.Hold(stored.x);
        stored.y = range.Hold(stored.y);
    };
    switch (id) {
    case ParamScanRange: setVector(g.scanRange, CScanGeometry::kModScanRange); break;
    case ParamScanOffset: setVector(g.scanOffset, CScanGeometry::kModScanOffset); break;
    case ParamScanRotation:
        // The degrees are kept beside the radians so that GetParameter returns exactly what was
        // entered: 90 is stored as 90, while the geometry gets about 1.5708.
        if (setVector(m_scanRotationDegrees, CScanGeometry::kModScanRotation))
            g.rotation = m_scanRotationDegrees * kRadiansPerDegree;
        break;
    case ParamScanTime:
        value.GetVector(g.scanTime);
        holdToField(g.scanTime, kScanTimeRange);
        g.modifiedFlags |= CScanGeometry::kModScanTime;
        break;
    case ParamDatapoints:
        value.GetVector(g.datapoints);
        holdToField(g.datapoints, kDatapointsRange);
        g.modifiedFlags |= CScanGeometry::kModDatapoints;
        break;
    case ParamSampleMask: g.sampleMask = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModSampleMask; break;
    case ParamChRegOutGain: g.outGain = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModOutGain; break;
    case ParamChRegErrorGain: g.errorGain = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModErrorGain; break;
    case ParamCh2Gain: g.ch2Gain = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModCh2Gain; break;
    case ParamAutoZMode: g.autoZMode = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModAutoZMode; break;
    case ParamMeasureMask: g.measureMask = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModMeasureMask; break;
    case ParamScanMode: m_scanMode = value.GetLong(); g.modifiedFlags |= CScanGeometry::kModScanMode; break;
    case ParamOverScanEnable:
        g.overScanEnabled = value.GetLong() != 0;
        g.modifiedFlags |= CScanGeometry::kModOverScanEnable;
        break;
    case ParamOverScanSize:
        // Entered in percent, used as a fraction: 15 becomes 0.15.
        m_overScanPercent = value.GetDouble();
        g.overScanSize = m_overScanPercent * 0.01;
        g.modifiedFlags |= CScanGeometry::kModOverScanSize;
        break;
    default: break;
    }
    // While a parameter file loads, the flags only accumulate. Running the cycle after each value
    // would clamp and send half-loaded combinations.
    if (!IsLoadingParameters())
        RunUpdateCycle();
}

// The data set is handed out as a plain pointer; the block keeps ownership, and the pointer ends
// with the block. Rotation and overscan size come back in degrees and percent, not in the
// geometry's units. An unknown id yields 0.
void CTipScan::GetParameter(CFxValue& out, int id)
{
    const CScanGeometry& g = m_geometry;
    switch (id) {
    case ParamScanRange: out = CFxValue(g.scanRange); break;
    case ParamScanOffset: out = CFxValue(g.scanOffset); break;
    case ParamScanRotation: out = CFxValue(m_scanRotationDegrees); break;
    case ParamScanTime: out = CFxValue(g.scanTime); break;
    case ParamDatapoints: out = CFxValue(g.datapoints); break;
    case ParamDataSet: out = CFxValue(static_cast<void*>(m_dataSet.get())); break;
    case ParamSampleMask: out = CFxValue(g.sampleMask); break;
    case ParamChRegOutGain: out = CFxValue(g.outGain); break;
    case ParamChRegErrorGain: out = CFxValue(g.errorGain); break;
    case ParamCh2Gain: out = CFxValue(g.ch2Gain); break;
    case ParamAutoZMode: out = CFxValue(g.autoZMode); break;
    case ParamMeasureMask: out = CFxValue(g.measureMask); break;
    case ParamScanMode: out = CFxValue(m_scanMode); break;
    case ParamOverScanEnable: out = CFxValue::FromBOOL(g.overScanEnabled); break;
    case ParamOverScanSize: out = CFxValue(m_overScanPercent); break;
    default: out = CFxValue(0L); break;
    }
}

// Range and offset take their unit from the axis signal of the given component, so it can change
// with the calibration. A component outside 0 to 2, or a parameter without a unit, leaves the text
// empty.
void CTipScan::ParameterUnit(CString& out, int id, int component)
{
    out.Empty();
    switch (id) {
    case ParamScanRange:
    case ParamScanOffset:
        if (component >= 0 && component < 3)
            out = m_axis[component].GetUnit().GetString();
        break;
    case ParamScanRotation: out = "\xB0"; break;
    case ParamScanTime: out = "s"; break;
    case ParamOverScanSize: out = "%"; break;
    default: break;
    }
}

const CFxTableEntry* CTipScan::NameTable(int which)
{
    return PickTable(which, kParameters, kCommands, kEvents);
}

// A frame that runs is never replaced directly here: starting another or stopping goes through an
// abort, and what follows is decided from the request members when the frame ends. These members
// must therefore be set before the abort is called.
int CTipScan::ExecuteCommand(int commandId)
{
    const bool running = m_frameState != FrameIdle;
    switch (commandId) {
    case CmdStartFrameUp:
    case CmdStartFrameDown:
        if (!running) {
            FireEvent(EventScanStarted);
            if (commandId == CmdStartFrameUp)
                StartFrameUp();
            else
                StartFrameDown();
            // Drops a request left from an earlier frame, which would otherwise start another one
            // after this.
            m_pendingFrame = 0;
        } else {
            // Asked for first: the abort may end a frame that waits for newer jobs at once,
            // and its end starts the frame asked for.
            m_pendingFrame = commandId == CmdStartFrameUp ? FrameUp : FrameDown;
            if (m_device)
                m_device->AbortWithSavedJob();
        }
        break;
    case CmdStartScanning:
        if (running && m_stopping) {
            // The stopped frame still ends the scan; the new one starts from its beginning.
            m_startAfterStop = TRUE;
            break;
        }
        // Takes back an earlier Finish, so a scan that was due to end with the current frame goes
        // on.
        m_stopAtEnd = FALSE;
        // Scan modes 0 and 1 begin with an up frame, the others with a down frame.
        if (!running)
            ExecuteCommand(m_scanMode == 0 || m_scanMode == 1 ? CmdStartFrameUp : CmdStartFrameDown);
        break;
    case CmdStopScanning:
        if (running) {
            // A capture that still waits for the frame's end is closed first, so its events come
            // before the stop takes effect.
            if (m_capturePending)
                ExecuteCommand(CmdAbortCapturing);
            // Before the abort, which may end a waiting frame at once.
            m_pendingFrame = 0;
            m_stopAtEnd = TRUE;
            m_stopping = TRUE;
            m_startAfterStop = FALSE;
            if (m_device)
                m_device->AbortWithSavedJob();
        }
        break;
    // Unlike Stop, this sends no abort: the current frame is measured to its end and no other
    // follows.
    case CmdFinishScanning:
        if (running) {
            m_pendingFrame = 0;
            m_stopAtEnd = TRUE;
            m_startAfterStop = FALSE;
        }
        break;
    // When idle, the capture is made at once between its two events. During a frame it is only
    // noted, and EventCaptureFinished is not sent from here.
    case CmdCaptureDataSet:
        FireEvent(EventCaptureStarted);
        if (!running) {
            CaptureDataSet();
            FireEvent(EventCaptureFinished);
        } else {
            m_capturePending = TRUE;
        }
        break;
    // Sends Finished after Aborted, so a listener that only waits for the end of a capture is
    // released too. Without a waiting capture nothing is sent.
    case CmdAbortCapturing:
        if (m_capturePending) {
            FireEvent(EventCaptureAborted);
            FireEvent(EventCaptureFinished);
            m_capturePending = FALSE;
        }
        break;
    default: break;
    }
    return 0;
}

// The value each axis signal gives for the fraction 1.0, which the geometry uses as the scale
// between physical and device values.
CVector3 CTipScan::AxisFullScale() const
{
    return CVector3(m_axis[0].FromFraction(1.0), m_axis[1].FromFraction(1.0), m_axis[2].FromFraction(1.0));
}

// The order matters: device values are built from clamped parameters, and listeners are told last,
// so they read settled values. The modified flags must survive until PushDeviceValues has run,
// because it decides from them whether the plane has to be set up again.
void CTipScan::RunUpdateCycle()
{
    const CVector3 fullScale = AxisFullScale();
    m_geometry.ClampParameters(fullScale);
    m_geometry.BuildDeviceValues(fullScale);
    m_geometry.ApplyDeviceValues(fullScale);
    PushDeviceValues();
    NotifyChangedParameters();
    WriteScanInfos(FALSE);
}

void CTipScan::SendCommand(BYTE code, const char* text)
{
    if (m_device)
        m_device->SendCommand(code, CStringValue(text), 0, -1);
}

// Does not test m_device, unlike SendCommand; PushDeviceValues has already returned when there is
// none.
void CTipScan::WriteAttribute(BYTE code, LONG value)
{
    m_device->WriteAttribute(code, value, 0, -1);
}

void CTipScan::WriteAttribute4(BYTE code, LONG value)
{
    m_device->WriteAttribute4(code, static_cast<DWORD>(value), 0, -1);
}

// Sends only what is flagged dirty. If the net is not ready, the flags stay set and a later cycle
// sends the values; without a device they are cleared, as there is nothing to send to.
void CTipScan::PushDeviceValues()
{
    CScanGeometry& g = m_geometry;
    if (!GetNet() || !GetNet()->IsReady())
        return;
    if (!m_device) {
        g.SetAllDirty(FALSE);
        return;
    }
    using G = CScanGeometry;
    auto anyDirty = [&](std::initializer_list<int> devices) {
        for (int d : devices)
            if (g.IsDirty(d))
                return true;
        return false;
    };
    // Step values go out × 256: the electronics keep 8 more fractional bits.
    auto shifted = [&](int device) { return static_cast<LONG>(static_cast<DWORD>(g.device[device]) << 8); };

    if (g.IsDirty(G::kTimePerStep))
        WriteAttribute(DeviceCode::kTimePerUnit, g.device[G::kTimePerStep]);
    // The axis attributes apply to the axis selected last, so the select must come first: 1 for
    // the slow axis, 0 for the fast one. One dirty value rewrites the group. The selection stays
    // as it is afterwards, so each group has to make its own.
    if (anyDirty({G::kSlowStepX, G::kSlowStepY, G::kSlowStepZ, G::kSlowCount, G::kSlowMiniSteps})) {
        WriteAttribute(DeviceCode::kAxisSelect, 1);
        WriteAttribute(DeviceCode::kAxisRange, g.device[G::kSlowCount]);
        // The shift is done on the unsigned form, which keeps the sign of a negative step: -3 is
        // 0xFFFFFFFD, becomes 0xFFFFFD00 and reads as -768. Values beyond 23 bits plus sign would
        // lose their top bits.
        WriteAttribute4(DeviceCode::kAxisUnitX, shifted(G::kSlowStepX));
        WriteAttribute4(DeviceCode::kAxisUnitY, shifted(G::kSlowStepY));
        WriteAttribute4(DeviceCode::kAxisUnitZ, shifted(G::kSlowStepZ));
        WriteAttribute(DeviceCode::kAxisMiniStep, g.device[G::kSlowMiniSteps]);
    }
    if (anyDirty({G::kFastStepX, G::kFastStepY, G::kFastStepZ, G::kFastCount, G::kFastMiniSteps})) {
        WriteAttribute(DeviceCode::kAxisSelect, 0);
        if (g.IsDirty(G::kFastCount))
            WriteAttribute(DeviceCode::kAxisRange, g.device[G::kFastCount]);
        WriteAttribute4(DeviceCode::kAxisUnitX, shifted(G::kFastStepX));
        WriteAttribute4(DeviceCode::kAxisUnitY, shifted(G::kFastStepY));
        WriteAttribute4(DeviceCode::kAxisUnitZ, shifted(G::kFastStepZ));
        WriteAttribute(DeviceCode::kAxisMiniStep, g.device[G::kFastMiniSteps]);
    }
    if (g.IsDirty(G::kOffsetX))
        WriteAttribute4(DeviceCode::kOffsetX, shifted(G::kOffsetX));
    if (g.IsDirty(G::kOffsetY))
        WriteAttribute4(DeviceCode::kOffsetY, shifted(G::kOffsetY));
    // With the bit of value 8 set in m_workMode the z offset is not written.
    if (g.IsDirty(G::kOffsetZ) && (m_workMode & 8) == 0)
        WriteAttribute4(DeviceCode::kOffsetZ, shifted(G::kOffsetZ));
    if (g.IsDirty(G::kAutoZ)) {
        // A missing application object counts as simulating. With the same work mode bit set, the
        // mode goes out as 0 on real electronics, while a simulation still gets the chosen value.
        CAppServices* app = GetAppServices();
        const bool simulating = app == nullptr || app->IsSimulating();
        WriteAttribute(DeviceCode::kAutoZMode, (m_workMode & 8) != 0 && !simulating ? 0 : g.device[G::kAutoZ]);
    }
    if (g.IsDirty(G::kSampleMask))
        WriteAttribute(DeviceCode::kSampleMask, g.device[G::kSampleMask]);
    // Relies on the three gain indices following each other from kChannelGain0. As with the axes,
    // the channel is selected before its gain is written.
    for (int channel = 0; channel < 3; ++channel) {
        if (g.IsDirty(G::kChannelGain0 + channel)) {
            WriteAttribute(DeviceCode::kChannelSelect, channel);
            WriteAttribute(DeviceCode::kChannelGain, g.device[G::kChannelGain0 + channel]);
        }
    }

    // Comes after the attribute writes, so the plane is set up with the new values. A frame in
    // progress is sent back to its start, with the same "1" for up and "0" for down as in
    // StartFrame.
    if (g.IsModified(G::kModScanRange | G::kModScanRotation | G::kModDatapoints) ||
        (g.IsModified(G::kModOverScanEnable) && g.IsModified(G::kModOverScanSize))) {
        SendCommand(kCodeInitPlane, "");
        if (m_frameState == FrameUp)
            SendCommand(kCodeMoveToStart, "1");
        else if (m_frameState == FrameDown)
            SendCommand(kCodeMoveToStart, "0");
    }
    g.SetAllDirty(FALSE);
}

// Moves to the start corner first and then posts the frame. Without a device m_frameState stays as
// it was, so the block does not count as running.
void CTipScan::StartFrame(int state, const char* direction)
{
    if (!m_device)
        return;
    SendCommand(kCodeMoveToStart, direction);
    m_frameState = state;
    PostFrame(direction);
}

void CTipScan::PostFrame(const char* direction)
{
    // The state is set before the post: the job-sent notice may come while it runs.
    m_device->PostCommand(kCodeDoFrame, CStringValue(direction), 0, -1);
}

void CTipScan::StartFrameUp()
{
    StartFrame(FrameUp, "1");
}

void CTipScan::StartFrameDown()
{
    StartFrame(FrameDown, "0");
}

// Acts only for the head type HeadTypeDfm7 and then overrides a mask the user has set. Mask 3
// selects bits 0 and 1, mask 6 bits 1 and 2. An operating mode outside both groups keeps the
// current mask. The range test depends on the order of the mode values in CMeassureSystem.
void CTipScan::AdaptSampleMask()
{
    if (!m_system || m_headType != CMeassureSystem::HeadTypeDfm7)
        return;
    CScanGeometry& g = m_geometry;
    if (m_operatingMode == CMeassureSystem::ModeStatic || m_operatingMode == CMeassureSystem::ModeDynamic) {
        g.sampleMask = 3;
        g.modifiedFlags |= CScanGeometry::kModSampleMask;
    } else if (m_operatingMode >= CMeassureSystem::ModePhaseContrast &&
               m_operatingMode <= CMeassureSystem::ModeConstPhase) {
        g.sampleMask = 6;
        g.modifiedFlags |= CScanGeometry::kModSampleMask;
    }
    // Checked last because it wins over the operating mode: in static mode the mask first becomes
    // 3 and then 6. The value is read fresh, as the block keeps no copy of it.
    if (PeerLong(m_system, CMeassureSystem::ParamEnableAIn2) != 0) {
        g.sampleMask = 6;
        g.modifiedFlags |= CScanGeometry::kModSampleMask;
    }
    RunUpdateCycle();
}

// The work mode is only stored here; PushDeviceValues looks at it at its next run. An operating
// mode change can alter both the sample mask and the error channel's range, so both are updated,
// after the copy is refreshed.
void CTipScan::OnSystemParameterChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        // The calibration and its signals go with the block that owns them.
        RemoveCalibrationListeners();
        return;
    }
    if (info->GetId() != NotifyValueChanged || !m_system)
        return;
    switch (ParameterIdOf(info)) {
    case CMeassureSystem::ParamHeadType:
        m_headType = PeerLong(m_system, CMeassureSystem::ParamHeadType);
        SetDefaults();
        break;
    case CMeassureSystem::ParamWorkMode: m_workMode = PeerLong(m_system, CMeassureSystem::ParamWorkMode); break;
    case CMeassureSystem::ParamSPMMode:
        m_operatingMode = PeerLong(m_system, CMeassureSystem::ParamSPMMode);
        AdaptSampleMask();
        UpdateErrorChannelRange();
        break;
    case CMeassureSystem::ParamEnableAIn2: AdaptSampleMask(); break;
    default: break;
    }
}

// Clearing the pointer at the peer's end keeps later notices from using it and lets Connect look
// for a new block.
void CTipScan::OnFeedbackParameterChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_feedback = nullptr;
        return;
    }
    if (info->GetId() != NotifyValueChanged || !m_feedback)
        return;
    switch (ParameterIdOf(info)) {
    case CFeedbackControl::ParamSetPoint:
    case CFeedbackControl::ParamRefAmplitude: UpdateErrorChannelRange(); break;
    case CFeedbackControl::ParamFeedbackMode: m_loopMode = PeerLong(m_feedback, CFeedbackControl::ParamFeedbackMode); break;
    default: break;
    }
}

void CTipScan::OnCalibrationEvent(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_calibration = nullptr;
        return;
    }
    if (info->GetId() != CScanHeadCalibration::kScanRotationChanged || !m_calibration)
        return;
    // Range and offset are flagged although their values are the same, because the correction
    // changes what they mean for the device. The range flag also makes PushDeviceValues set up the
    // plane again, which sends a running frame back to its start.
    m_geometry.scanCorrRotX = m_calibration->GetScanCorrRotX();
    m_geometry.scanCorrRotY = m_calibration->GetScanCorrRotY();
    m_geometry.modifiedFlags |= CScanGeometry::kModScanRange | CScanGeometry::kModScanOffset;
    RunUpdateCycle();
}

// The end of a signal is ignored, so the block goes on with its last copy of that axis.
void CTipScan::OnOutputSignalEvent(CEventInfo* info)
{
    const auto* signal = dynamic_cast<const CSignal*>(info->GetSender());
    if (info->GetId() == NotifyDestroyed || !signal)
        return;
    const int id = signal->GetId();
    if (id < 0 || id > 2)
        return;
    // The copy is refreshed on each notice that gets this far; the labels and the update cycle
    // follow only when the signal reports a change.
    m_axis[id].Assign(*signal);
    if (info->GetId() != CSignal::kChanged)
        return;
    // Only x and y are dimensions of the image buffers, and their signal ids 0 and 1 serve
    // directly as the dimension index. Frames without a buffer are skipped.
    if (id < 2 && m_dataSet) {
        for (int channel : ScanChannels())
            for (int frame = 0; frame < m_dataSet->GetFrameCount(channel); ++frame)
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame))
                    buffer->SetDimUnit(static_cast<WORD>(id), m_axis[id].GetUnit().GetString());
    }
    // ParameterUnit reads both units from m_axis, so this has to come after the copy was
    // refreshed.
    NotifyUnit(ParamScanRange);
    NotifyUnit(ParamScanOffset);
    m_geometry.modifiedFlags |= CScanGeometry::kModScanRange | CScanGeometry::kModScanOffset;
    RunUpdateCycle();
}

// The shared handler gets the signal copies and the data set, and calls back with the input's id
// for what is specific to this block. Input 0 belongs to the error channel, 1 to the z channel,
// and any higher id is treated as Ch2.
void CTipScan::OnInputSignalEvent(CEventInfo* info)
{
    HandleInputSignalNotice(info, m_inputs, m_dataSet.get(), ScanChannels(), EInputLabelOrder::UnitFirst, [this](int id) {
        switch (id) {
        case 0:
            UpdateErrorChannelRange();
            NotifyUnit(ParamChRegErrorGain);
            break;
        case 1:
            UpdateZChannelRange();
            NotifyUnit(ParamChRegOutGain);
            break;
        default:
            UpdateCh2ChannelRange();
            NotifyUnit(ParamCh2Gain);
            break;
        }
    });
}
