/*
 * Connects one feedback block to its surroundings: parameters and commands come in through the
 * block interface, while events arrive from the device link, the calibration's signals, the
 * measuring system, the tip approach and the block itself. Handlers store the new value, mark the
 * parameters it touches and run the update cycle, which turns them into device values. Sensor
 * calibration, frequency search and phase calibration run as device jobs, so a command merely
 * starts them and OnDeviceEvent carries them on when a job is sent or done. Flags such as
 * m_sensorCalibrating, m_sweepRunning and m_frqCalPending hold the progress between these calls.
 * Peer pointers may become null at any time after the peer reports its end, so handlers test them
 * first.
 */
#include "control/FeedbackControl.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FrqCalState.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipApproach.h"
#include "core/AppServices.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "panels/DfmModesDlg.h"
#include "panels/FeedbackPanel.h"

namespace
{
// Yields null when the block is of another class, and the constructor then leaves out the
// calibration's signals and modes.
CScanHeadCalibration* ProgramCalibrationFinder(CFxBlock* system)
{
    auto* measure = dynamic_cast<CMeassureSystem*>(system);
    return measure ? measure->GetCalibration() : nullptr;
}

// Shared by all feedback blocks and read in their constructor, so another finder has to be
// installed before the block is created.
CFeedbackControl::CalibrationFinder g_calibrationFinder = &ProgramCalibrationFinder;

// Ids must match the Param enumerators, and the null entry ends the table. Id 19 is left out: it
// hands out a pointer to the sweep data set, not a plain value. RefAmplitude alone carries a 1 in
// the last column, and SetParameter has no case for it.
const CFxTableEntry kParameters[] = {
    {1, "IGain", CFxValue::KindLong, 0},
    {2, "PGain", CFxValue::KindLong, 0},
    {3, "SetPoint", CFxValue::KindDouble, 0},
    {4, "SetPointForce", CFxValue::KindDouble, 0},
    {5, "SetPointDC", CFxValue::KindDouble, 0},
    {6, "SetPointAmp", CFxValue::KindDouble, 0},
    {7, "SetPointPhase", CFxValue::KindDouble, 0},
    {8, "FeedbackMode", CFxValue::KindLong, 0},
    {9, "RefFrq", CFxValue::KindDouble, 0},
    {10, "RefAmplitude", CFxValue::KindDouble, 1},
    {11, "RefPhase", CFxValue::KindDouble, 0},
    {12, "SweepStartFrq", CFxValue::KindDouble, 0},
    {13, "SweepEndFrq", CFxValue::KindDouble, 0},
    {14, "SweepStepFrq", CFxValue::KindDouble, 0},
    {15, "FrqPeakReduce", CFxValue::KindDouble, 0},
    {16, "FrqPeakUpperSide", CFxValue::KindBool, 0},
    {17, "AutoCalFrqPeak", CFxValue::KindBool, 0},
    {18, "AutoCalPhase", CFxValue::KindBool, 0},
    {20, "DynamicAmp", CFxValue::KindDouble, 0},
    {21, "CalRefPlotGraph", CFxValue::KindBool, 0},
    {22, "ForceModFrq", CFxValue::KindDouble, 0},
    {23, "ForceModAmp", CFxValue::KindDouble, 0},
    {24, "ForceModCh2Signal", CFxValue::KindLong, 0},
    {0, nullptr, 0, 0},
};

// Ids are the Cmd enumerators that ExecuteCommand switches on. Id 8, the fine search, has no entry
// here, yet ExecuteCommand accepts it and OnDeviceEvent uses it.
const CFxTableEntry kCommands[] = {
    {1, "Run Feedbackloop", 0, 0},
    {2, "Stop Feedbackloop", 0, 0},
    {3, "Clear&Stop Feedbackloop", 0, 0},
    {4, "Calibrate Sensor", 0, 0},
    {5, "Measure a BodePlot", 0, 0},
    {6, "Measure a BodePlot", 0, 0},
    {7, "Start CalRefFrq", 0, 0},
    {9, "Abort CalRefFrq", 0, 0},
    {10, "Start CalRefPhase", 0, 0},
    {0, nullptr, 0, 0},
};

// Ids must equal the Event enumerators, since FireEvent is called with those numbers.
const CFxTableEntry kEvents[] = {
    {1, "Feedback started", 0, 0},
    {2, "Feedback stopped", 0, 0},
    {3, "StartOfCalibrating", 0, 0},
    {4, "CalibratingFailed", 0, 0},
    {5, "CalibratingDone", 0, 0},
    {6, "EndOfCalibrating", 0, 0},
    {7, "StartOfFrqSweep", 0, 0},
    {8, "EndOfFrqSweep", 0, 0},
    {9, "FrqSweepAborted", 0, 0},
    {10, "CalRefFrq_Start", 0, 0},
    {11, "CalRefFrq_CoarseStart", 0, 0},
    {12, "CalRefFrq_FineStart", 0, 0},
    {13, "CalRefFrq_Aborted", 0, 0},
    {14, "CalRefFrq_CurFrq", 0, 0},
    {15, "CalRefFrq_PeakFound", 0, 0},
    {16, "CalRefFrq_PeakNotFound", 0, 0},
    {17, "CalRefFrq_End", 0, 0},
    {18, "CalRefPhase_Start", 0, 0},
    {19, "CalRefPhase_End", 0, 0},
    {0, nullptr, 0, 0},
};

// The format must take a double first and a string second, as the variable arguments are not
// converted. With "%.3g%s", 0.12345 and the unit "V" it gives "0.123V".
CString FormatValue(const char* format, double value, const CString& unit)
{
    CString text;
    text.Format(format, value, unit.GetString());
    return text;
}
} // namespace

// Null puts the program's own finder back, so the constructor can call the pointer without a test.
void CFeedbackControl::SetCalibrationFinder(CalibrationFinder finder)
{
    g_calibrationFinder = finder ? finder : &ProgramCalibrationFinder;
}

CFeedbackControl::CFeedbackControl(DWORD kind, const CStringValue& name) : CFxFactoryBlock(kind, name)
{
    // The state record has to exist before the first step, and before any listener below can reach
    // code that reads m_frqCal->state.
    m_frqCal = new CFrqCalState;
    StepFrqCal(CFrqCalState::InputGoOn);

    // Without a network or a measuring system both pointers stay null. The block still works then,
    // with the member defaults for head type, mode and signals.
    if (CFxNet* net = GetAppFxNet())
        m_system = net->FindBlock(kMeassureSystem);
    if (m_system)
        m_calibration = g_calibrationFinder(m_system);
    if (m_calibration) {
        static constexpr int kInputIds[] = {
            CScanHeadCalibration::kInChannel0, CScanHeadCalibration::kInChannel2, CScanHeadCalibration::kInLeverDC,
            CScanHeadCalibration::kInLeverAmp, CScanHeadCalibration::kInLeverPhase,
        };
        static constexpr int kOutputIds[] = {CScanHeadCalibration::kOutAnalogOut0, CScanHeadCalibration::kOutDriveAmp};
        // Output ids go with the output handler and input ids with the input handler. These
        // listeners report later changes, so the present modes, signals and default amplitudes are
        // fetched once right after.
        m_calibrationSubscriptions.Subscribe(m_calibration, CEventListener(this, &CFeedbackControl::OnCalibrationEvent),
                                             kOutputIds, CEventListener(this, &CFeedbackControl::OnOutputSignalEvent),
                                             kInputIds, CEventListener(this, &CFeedbackControl::OnInputSignalEvent));
        ReadCalibrationModes();
        m_calibration->GetInputSignal(m_in0, CScanHeadCalibration::kInChannel0);
        m_calibration->GetInputSignal(m_in2, CScanHeadCalibration::kInChannel2);
        m_calibration->GetInputSignal(m_in3, CScanHeadCalibration::kInLeverDC);
        m_calibration->GetInputSignal(m_in4, CScanHeadCalibration::kInLeverAmp);
        m_calibration->GetInputSignal(m_in5, CScanHeadCalibration::kInLeverPhase);
        m_calibration->GetOutputSignal(m_out4, CScanHeadCalibration::kOutAnalogOut0);
        m_calibration->GetOutputSignal(m_out8, CScanHeadCalibration::kOutDriveAmp);
        m_defaultDynRefAmp = m_calibration->GetDefaultDynRefAmp();
        m_defaultForceModRefAmp = m_calibration->GetDefaultForceModRefAmp();
    }

    // The block listens to its own events here: the outcome of a frequency search comes back
    // through OnCalRefFrqEvent, which updates the pending flag and closes a running sensor
    // calibration.
    for (int event : {EventCalRefFrqEnd, EventCalRefFrqPeakFound, EventCalRefFrqPeakNotFound})
        Subscribe(event, CEventListener(this, &CFeedbackControl::OnCalRefFrqEvent));

    if (m_system) {
        m_systemSubscription.Subscribe(m_system, CEventListener(this, &CFeedbackControl::OnSystemParameterChanged));
        // Head type and mode are cached because OnSystemParameterChanged compares against them to
        // tell a real change from a repeated notice.
        m_headType = SystemLong(CMeassureSystem::ParamHeadType);
        m_mode = SystemLong(CMeassureSystem::ParamSPMMode);
    }
}

CFeedbackControl::~CFeedbackControl()
{
    // The calibration record goes last: the notices of the panel, the stop and the data set
    // may still reach its readers.
    m_calibrationSubscriptions.Reset();
    // Each peer pointer is cleared together with its subscription, so that code reached by the
    // later steps finds null and not a peer it no longer listens to.
    m_calibration = nullptr;
    m_systemSubscription.Reset();
    m_system = nullptr;
    m_approachSubscription.Reset();
    m_approach = nullptr;
    DestroyPanel();
    if (IsActive())
        Stop();
    if (m_device) {
        UnbindDevice(m_device);
        m_device = nullptr;
    }
    // The member is cleared before the delete, so anyone asking for parameter 19 while the data
    // set goes down gets null and not a half-destroyed object.
    CDataSet* data = m_sweepData;
    m_sweepData = nullptr;
    delete data;
    delete m_frqCal;
    m_frqCal = nullptr;
}

void CFeedbackControl::SetFactory(CFxBlockFactory* factory)
{
    CFxFactoryBlock::SetFactory(factory);
    // Until this point parameter 19 is null. The block owns the data set and deletes it in its
    // destructor.
    m_sweepData = new CDataSet;
    m_sweepData->AddChannel("Frequency sweep", 0, m_sweepData->NewChannelId());
    // The panel comes last because it is handed this block and may read the parameters and the
    // sweep data at once.
    AttachPanel(new CFeedbackPanel(this, GetAppMainWnd()));
}

BOOL CFeedbackControl::Connect()
{
    // A second call while active must not reset the pending flag or set up the sweep data again.
    if (IsActive())
        return TRUE;
    CFxFactoryBlock::Connect();
    // The device pointer survives a disconnect, so a reconnect does not bind the same listeners
    // twice. If the factory has no device yet, the next Connect tries again.
    if (!m_device && GetFactory()) {
        m_device = GetFactory()->GetDevice();
        if (m_device) {
            // Replies are sorted by their leading character: '=' brings device values, 'F' sweep
            // data, 'A' the sensor failure code and 'P' the sensor's completion. Job progress goes
            // to OnDeviceEvent.
            BindDevice(m_device, CEventListener(this, &CFeedbackControl::OnDeviceEvent),
                       {{'=', CEventListener(this, &CFeedbackControl::OnValueReply)},
                        {'F', CEventListener(this, &CFeedbackControl::OnSweepBlock)},
                        {'A', CEventListener(this, &CFeedbackControl::OnSensorFailedReply)},
                        {'P', CEventListener(this, &CFeedbackControl::OnSensorDoneReply)}});
        }
    }
    // The flag is set after a successful subscription, so a tip approach block that is not in the
    // network yet is looked for again at the next Connect.
    if (!m_approachListening) {
        if (CFxNet* net = GetAppFxNet())
            m_approach = net->FindBlock(kTipApproach);
        if (m_approach) {
            m_approachSubscription.Subscribe(m_approach, CEventListener(this, &CFeedbackControl::OnApproachEvent));
            m_approachListening = TRUE;
        }
    }
    ConfigureSweepData();
    // After connecting, an earlier peak no longer counts: the next sensor calibration that goes on
    // to the frequency search uses command 7, the full search, and not the fine one.
    m_frqCalPending = TRUE;
    return TRUE;
}

// Device binding and peer subscriptions are not released here; the destructor does that. Handlers
// can therefore run while the block is disconnected.
BOOL CFeedbackControl::Disconnect()
{
    CFxFactoryBlock::Disconnect();
    return TRUE;
}

// Runs at set-up and again whenever the head type changes, so it overwrites what the user has
// entered.
void CFeedbackControl::SetDefaults()
{
    m_setPoint = 1.0;
    m_spDC = 1.0;
    m_spForce = 20.0;
    m_spAmp = 50.0;
    m_spPhase = 1.0;
    // Drive, oscillation and modulation amplitude are preset as fractions of full scale, not in
    // physical units, because the physical range depends on the signals' calibration.
    m_driveFrac = m_defaultDynRefAmp;
    m_refFrq = 170000.0;
    m_refPhase = 90.0;
    m_sweepStart = 130000.0;
    m_sweepEnd = 210000.0;
    m_sweepStep = 100.0;
    m_peakReduce = 20.0;
    m_dynamicAmpFrac = 0.2;
    m_forceModFrq = 50000.0;
    m_forceModAmpFrac = 0.1;
    m_iGain = 8;
    m_pGain = 10;
    m_feedbackMode = 1;
    m_peakUpperSide = TRUE;
    m_autoCalFrqPeak = TRUE;
    m_autoCalPhase = TRUE;
    m_calRefPlotGraph = FALSE;
    m_forceModCh2Signal = 0;
    // Marking every parameter and every device value makes the following cycle treat them all as
    // changed, even those whose default equals the old value.
    SetAllModified(TRUE);
    SetAllDirty(TRUE);
    ComputeSetPointFractions();
    RunUpdateCycle();
    // This job is sent without setting m_sensorCalibrating, so OnDeviceEvent fires no start or end
    // event for it and does not go on to the frequency search.
    if (m_device && IsNetReady())
        SendCalibrateSensor();
}

void CFeedbackControl::SetParameter(int id, const CFxValue& value)
{
    switch (id) {
    case ParamIGain: m_iGain = value.GetLong(); break;
    case ParamPGain: m_pGain = value.GetLong(); break;
    // The general set point is an alias: the value goes to the set point of the present operating
    // mode, and that parameter is the one marked as modified.
    case ParamSetPoint: ModeSetPoint() = value.GetDouble(); Modify(ModeSetPointId()); break;
    case ParamSetPointForce: m_spForce = value.GetDouble(); break;
    case ParamSetPointDC: m_spDC = value.GetDouble(); break;
    case ParamSetPointAmp: m_spAmp = value.GetDouble(); break;
    case ParamSetPointPhase: m_spPhase = value.GetDouble(); break;
    case ParamFeedbackMode: m_feedbackMode = value.GetLong(); break;
    case ParamRefFrq:
        // The comparison has to come before the assignment below. Writing the same frequency
        // again, or writing one with the automatic search off, leaves the pending flag as it was.
        if (value.GetDouble() != m_refFrq && m_autoCalFrqPeak)
            m_frqCalPending = TRUE;
        m_refFrq = value.GetDouble();
        break;
    case ParamRefPhase: m_refPhase = value.GetDouble(); break;
    case ParamSweepStartFrq: m_sweepStart = value.GetDouble(); break;
    case ParamSweepEndFrq: m_sweepEnd = value.GetDouble(); break;
    case ParamSweepStepFrq: m_sweepStep = value.GetDouble(); break;
    case ParamFrqPeakReduce: m_peakReduce = value.GetDouble(); break;
    case ParamFrqPeakUpperSide: m_peakUpperSide = value.GetLong(); break;
    case ParamAutoCalFrqPeak:
        // Just the change from off to on asks for a new search; setting it again while on does
        // not.
        if (value.GetLong() && !m_autoCalFrqPeak)
            m_frqCalPending = TRUE;
        m_autoCalFrqPeak = value.GetLong();
        break;
    case ParamAutoCalPhase: m_autoCalPhase = value.GetLong(); break;
    case ParamDynamicAmp:
        // The physical value and its fraction of input signal 4 are kept side by side and must be
        // updated together. When the signal's scaling changes, OnInputSignalEvent recomputes the
        // fraction from the physical value.
        m_dynamicAmp = value.GetDouble();
        m_dynamicAmpFrac = m_in4.ToFraction(m_dynamicAmp);
        break;
    case ParamCalRefPlotGraph: m_calRefPlotGraph = value.GetLong(); break;
    case ParamForceModFrq: m_forceModFrq = value.GetDouble(); break;
    case ParamForceModAmp:
        // As with the dynamic amplitude, value and fraction belong together, here relative to the
        // drive output.
        m_forceModAmp = value.GetDouble();
        m_forceModAmpFrac = m_out8.ToFraction(m_forceModAmp);
        break;
    case ParamForceModCh2Signal: m_forceModCh2Signal = value.GetLong(); break;
    default: break;
    }
    // Each id is a bit number in the 32-bit m_modified, hence the range check before the shift.
    // ParamSetPoint is left out because its case has already marked the mode's own set point; the
    // reference amplitude and the sweep data cannot be set here.
    if (id != ParamSetPoint && id != ParamRefAmplitude && id != ParamSweepData && id >= 1 && id <= 24)
        Modify(id);
    // Relies on the set point ids 3 to 7 being consecutive in the enum.
    if (id >= ParamSetPoint && id <= ParamSetPointPhase)
        ComputeSetPointFractions();
    RunUpdateCycle();
}

void CFeedbackControl::GetParameter(CFxValue& out, int id)
{
    switch (id) {
    case ParamIGain: out = CFxValue(static_cast<long>(m_iGain)); break;
    case ParamPGain: out = CFxValue(static_cast<long>(m_pGain)); break;
    case ParamSetPoint: out = CFxValue(m_setPoint); break;
    case ParamSetPointForce: out = CFxValue(m_spForce); break;
    case ParamSetPointDC: out = CFxValue(m_spDC); break;
    case ParamSetPointAmp: out = CFxValue(m_spAmp); break;
    case ParamSetPointPhase: out = CFxValue(m_spPhase); break;
    case ParamFeedbackMode: out = CFxValue(static_cast<long>(m_feedbackMode)); break;
    case ParamRefFrq: out = CFxValue(m_refFrq); break;
    case ParamRefAmplitude: out = CFxValue(m_refAmplitude); break;
    case ParamRefPhase: out = CFxValue(m_refPhase); break;
    case ParamSweepStartFrq: out = CFxValue(m_sweepStart); break;
    case ParamSweepEndFrq: out = CFxValue(m_sweepEnd); break;
    case ParamSweepStepFrq: out = CFxValue(m_sweepStep); break;
    case ParamFrqPeakReduce: out = CFxValue(m_peakReduce); break;
    case ParamFrqPeakUpperSide: out = CFxValue::FromBOOL(m_peakUpperSide); break;
    case ParamAutoCalFrqPeak: out = CFxValue::FromBOOL(m_autoCalFrqPeak); break;
    case ParamAutoCalPhase: out = CFxValue::FromBOOL(m_autoCalPhase); break;
    // Hands out the block's own pointer. Ownership stays here, and the value is null before
    // SetFactory and during destruction.
    case ParamSweepData: out = CFxValue(static_cast<void*>(m_sweepData)); break;
    case ParamDynamicAmp: out = CFxValue(m_dynamicAmp); break;
    case ParamCalRefPlotGraph: out = CFxValue::FromBOOL(m_calRefPlotGraph); break;
    case ParamForceModFrq: out = CFxValue(m_forceModFrq); break;
    case ParamForceModAmp: out = CFxValue(m_forceModAmp); break;
    case ParamForceModCh2Signal: out = CFxValue(static_cast<long>(m_forceModCh2Signal)); break;
    // Unknown ids give a long zero, so the caller always gets a defined value.
    default: out = CFxValue(0L); break;
    }
}

int CFeedbackControl::ExecuteCommand(int commandId)
{
    switch (commandId) {
    // Relies on the command ids being one above the loop modes: 1 gives mode 0 (run), 2 gives 1
    // (hold) and 3 gives 2 (zero), the meaning WriteFeedbackInfo writes out.
    case CmdRunFeedbackloop:
    case CmdStopFeedbackloop:
    case CmdClearAndStopFeedbackloop:
        // Stored without its modified flag: the change shows as event 1 or 2.
        m_feedbackMode = commandId - 1;
        RunUpdateCycle();
        break;
    case CmdCalibrateSensor: StartSensorCalibration(); break;
    case CmdMeasureBodePlot:
        if (m_device) {
            // Set before the job is sent, so that a search or plot command arriving in between
            // already sees the sweep as running. OnDeviceEvent clears it when the job is done.
            m_sweepRunning = TRUE;
            m_device->SendCommand(DeviceCode::kDoNCOSweep, CStringValue(), 0, -1);
        }
        break;
    case CmdShowBodePlot:
        // While a sweep runs the request is just noted in m_showPlotOnData, and that note is
        // dropped when the sweep ends.
        if (!m_sweepRunning)
            ShowBodePlot();
        else
            m_showPlotOnData = TRUE;
        break;
    case CmdStartCalRefFrq:
        // A search starts from the idle state and with no sweep under way; otherwise the command
        // is ignored without an error, as the return value is 0 in every case.
        if (!m_sweepRunning && m_frqCal->state == CFrqCalState::Idle)
            StepFrqCal(CFrqCalState::InputFullSearch);
        break;
    case CmdStartCalRefFrqFine:
        if (!m_sweepRunning && m_frqCal->state == CFrqCalState::Idle)
            StepFrqCal(CFrqCalState::InputFineSearch);
        break;
    case CmdAbortCalRefFrq:
        if (!m_sweepRunning)
            StepFrqCal(CFrqCalState::InputAbort);
        break;
    case CmdStartCalRefPhase: StartPhaseCalibration(); break;
    default: break;
    }
    return 0;
}

void CFeedbackControl::ParameterUnit(CString& out, int id, int)
{
    // The general set point takes the unit of the mode's own set point: nN for force, for example,
    // or % for amplitude.
    if (id == ParamSetPoint)
        id = ModeSetPointId();
    switch (id) {
    case ParamSetPointForce: out = "nN"; break;
    // DcSignal picks input signal 3 for the Dfm6 and Dfm7 head types and input signal 0 for the
    // others, so this unit can change with the head.
    case ParamSetPointDC: out = DcSignal().GetUnit().GetString(); break;
    case ParamSetPointAmp:
    case ParamFrqPeakReduce: out = "%"; break;
    case ParamSetPointPhase: out = m_in5.GetUnit().GetString(); break;
    case ParamRefFrq:
    case ParamSweepStartFrq:
    case ParamSweepEndFrq:
    case ParamSweepStepFrq:
    case ParamForceModFrq: out = "Hz"; break;
    case ParamRefAmplitude:
    case ParamForceModAmp: out = m_out8.GetUnit().GetString(); break;
    case ParamRefPhase: out = "\xB0"; break;
    case ParamDynamicAmp: out = m_in4.GetUnit().GetString(); break;
    default: out.Empty(); break;
    }
}

const CFxTableEntry* CFeedbackControl::NameTable(int which)
{
    return PickTable(which, kParameters, kCommands, kEvents);
}

int CFeedbackControl::ShowModesDialog()
{
    CDfmModesDlg dialog(GetAppMainWnd());
    return static_cast<int>(dialog.DoModal());
}

CFrqCalState* CFeedbackControl::GetFrqCalibration()
{
    return m_frqCal;
}

double CFeedbackControl::GetAmplitude()
{
    // m_sensorAmp starts at 3000, which is no measurement; the flag keeps that start value from
    // being reported as one.
    if (!m_sensorAmpValid)
        return 0.0;
    // The raw amplitude counts against a full scale of 32767. A raw value of 3000 is a fraction of
    // about 0.0916, which the signal turns into its physical unit. The factor 1.0 forces a
    // floating-point division; in integers the result would be 0 below full scale.
    return m_in4.FromFraction(1.0 * m_sensorAmp / 32767);
}

void CFeedbackControl::WriteFeedbackInfo(CDataSet* dataSet)
{
    if (!dataSet || !GetNet())
        return;
    dataSet->SelectGroup("Feedback");
    CString unit;
    // The analog output is recorded for heads other than the two AFM types. Its name comes from
    // the calibration and its value from the measuring system, so both must be present.
    if (m_headType != CMeassureSystem::HeadTypeRAfm && m_headType != CMeassureSystem::HeadTypeAfm && m_calibration &&
        m_system) {
        CSignal tip;
        m_calibration->GetOutputSignal(tip, 4);
        CFxValue aout(0.0);
        m_system->GetValue(aout, CMeassureSystem::ParamAOut0);
        m_system->GetUnit(unit, CMeassureSystem::ParamAOut0, 0);
        dataSet->SetInfo(tip.GetDisplayName().GetString(), FormatValue("%.3g%s", aout.GetDouble(), unit), -1);
    }
    // GetUnit fills the shared string and also returns it, which is why one variable can serve
    // each entry in turn.
    dataSet->SetInfo("SetPoint", FormatValue("%.3g%s", m_setPoint, GetUnit(unit, ParamSetPoint, 0)), -1);
    CString number;
    number.Format("%ld", static_cast<long>(m_iGain));
    dataSet->SetInfo("IGain", number, -1);
    number.Format("%ld", static_cast<long>(m_pGain));
    dataSet->SetInfo("PGain", number, -1);
    switch (m_feedbackMode) {
    case 0: number = "Run"; break;
    case 1: number = "Hold"; break;
    case 2: number = "Zero"; break;
    default: number.Format("%ld", static_cast<long>(m_feedbackMode)); break;
    }
    dataSet->SetInfo("LoopMode", number, -1);
    // Each of the three branches also removes the entries of the other modes, because the data set
    // may have been written before in a different mode. DriveAmp is shared: here it is the
    // reference amplitude, in force modulation the modulation amplitude. At the default frequency
    // OpFrq reads "170000Hz".
    if (IsDynamicMode()) {
        dataSet->SetInfo("OpFrq", FormatValue("%.0f%s", m_refFrq, GetUnit(unit, ParamRefFrq, 0)), -1);
        dataSet->SetInfo("OpAmp", FormatValue("%.3g%s", m_dynamicAmp, GetUnit(unit, ParamDynamicAmp, 0)), -1);
        dataSet->SetInfo("DriveAmp", FormatValue("%.3g%s", m_refAmplitude, GetUnit(unit, ParamRefAmplitude, 0)), -1);
        if (m_mode == CMeassureSystem::ModePhaseContrast)
            dataSet->SetInfo("RefPhase", FormatValue("%.3g%s", m_refPhase, GetUnit(unit, ParamRefPhase, 0)), -1);
        else
            dataSet->RemoveInfo("RefPhase");
        dataSet->RemoveInfo("DriveFrq");
    }
    else if (m_mode == CMeassureSystem::ModeForceModulation) {
        dataSet->SetInfo("DriveFrq", FormatValue("%.0f%s", m_forceModFrq, GetUnit(unit, ParamForceModFrq, 0)), -1);
        dataSet->SetInfo("DriveAmp", FormatValue("%.3g%s", m_forceModAmp, GetUnit(unit, ParamForceModAmp, 0)), -1);
        for (const char* name : {"OpFrq", "OpAmp", "RefPhase"})
            dataSet->RemoveInfo(name);
    }
    else {
        for (const char* name : {"OpFrq", "OpAmp", "DriveFrq", "DriveAmp", "RefPhase"})
            dataSet->RemoveInfo(name);
    }
}

// ---------------------------------------------------------------------------------------------
// Calibrations and listeners

void CFeedbackControl::StartSensorCalibration()
{
    // This flag separates a requested calibration from the silent one of SendCalibrateSensor. With
    // it set, OnDeviceEvent fires the start and end events and may add the frequency search.
    m_sensorCalibrating = TRUE;
    if (m_device) {
        // The retract value is written ahead of the calibration job, so the device receives it
        // first.
        m_device->WriteAttribute(DeviceCode::kRetract, -32765, 10000, 0);
        m_device->SendCommand(DeviceCode::kCalibrateSensor, CStringValue(), 0, -1);
    }
}

// Needs a device: the pointer is not tested here, and each caller checks it beforehand.
void CFeedbackControl::SendCalibrateSensor()
{
    m_device->SendCommand(DeviceCode::kCalibrateSensor, CStringValue(), 0, -1);
}

void CFeedbackControl::StartPhaseCalibration()
{
    // The job is sent for the two phase modes, with automatic phase calibration on, the system's
    // EnableAIn2 parameter at zero and a device present. Its start and end events then come from
    // OnDeviceEvent.
    if ((m_mode == CMeassureSystem::ModePhaseContrast || m_mode == CMeassureSystem::ModeConstPhase) && m_autoCalPhase &&
        m_system && !SystemLong(CMeassureSystem::ParamEnableAIn2) && m_device) {
        m_device->SendCommand(DeviceCode::kDoNCOPhaseCal, CStringValue(), 0, 0);
        return;
    }
    // When there is nothing to calibrate, the pair of events is still fired, so a listener waiting
    // for the end is not left hanging.
    FireEvent(EventCalRefPhaseStart);
    FireEvent(EventCalRefPhaseEnd);
}

void CFeedbackControl::OnDeviceEvent(CEventInfo* info)
{
    // EventJobSent carries the job's code as EventJobDone does.
    const int code = info->As(CDeviceLink::EventJobDone);
    switch (info->GetId()) {
    case CDeviceLink::EventDestroyed:
        m_device = nullptr;
        break;
    case CDeviceLink::EventJobSent:
        // Old results are cleared when the job is sent, not when it is requested, so that the
        // replies which follow belong to this run.
        if (code == DeviceCode::kCalibrateSensor) {
            m_sensorFailed = FALSE;
            m_sensorDone = FALSE;
            if (m_sensorCalibrating)
                FireEvent(EventStartOfCalibrating);
        }
        else if (code == DeviceCode::kDoNCOSweep) {
            // Also covers sweeps that did not come from the Bode plot command, which have not set
            // the flag before.
            m_sweepRunning = TRUE;
            FireEvent(EventStartOfFrqSweep);
            // A sweep measured for its own sake leaves the state machine idle; it is stepped just
            // while a search is under way.
            if (m_frqCal->state != CFrqCalState::Idle)
                StepFrqCal(CFrqCalState::InputSweepSent);
        }
        else if (code == DeviceCode::kDoNCOPhaseCal) {
            FireEvent(EventCalRefPhaseStart);
        }
        break;
    case CDeviceLink::EventJobDone:
        if (code == DeviceCode::kCalibrateSensor) {
            if (!m_sensorCalibrating)
                break;
            // Outside the dynamic modes, after a failure, or with the automatic search off, the
            // calibration ends here. Otherwise it goes on to the search, full (7) if a new peak is
            // pending and fine (8) if not, and m_sensorCalibrating stays set until
            // OnCalRefFrqEvent sees the search end.
            if (!IsDynamicMode() || m_sensorFailed || !m_autoCalFrqPeak) {
                m_sensorCalibrating = FALSE;
                FireEvent(EventEndOfCalibrating);
            }
            else {
                ExecuteCommand(m_frqCalPending ? 7 : 8);
            }
        }
        else if (code == DeviceCode::kDoNCOSweep) {
            FireEvent(EventEndOfFrqSweep);
            // The flag must be down before the state machine steps: the step may request the next
            // sweep, whose own running flag would otherwise be wiped out.
            m_sweepRunning = FALSE;
            m_showPlotOnData = FALSE;
            if (m_frqCal->state != CFrqCalState::Idle)
                StepFrqCal(CFrqCalState::InputSweepDone);
        }
        else if (code == DeviceCode::kDoNCOPhaseCal) {
            FireEvent(EventCalRefPhaseEnd);
        }
        break;
    case CDeviceLink::EventResendRequest:
        // The device asks for its values again, so each one is marked dirty and pushed whether or
        // not it has changed. Earlier calibrations no longer count either, hence the new sensor
        // calibration and the pending search.
        SetAllDirty(TRUE);
        PushDeviceValues();
        m_frqCalPending = TRUE;
        if (m_device)
            SendCalibrateSensor();
        break;
    default:
        break;
    }
}

namespace
{
// The decimal number at the start of a payload, read within its length; 0 when there is none.
// Saturates to the 32-bit range.
long LeadingDecimal(const char* text, int length)
{
    int i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping inside the loop keeps the next multiplication within 64 bits however many digits
        // follow. The cap is the magnitude of the smallest 32-bit number, so -2147483648 survives;
        // a positive value is cut to 2147483647 below. "99999999999" reaches the cap at the tenth
        // digit and ends as 2147483647, while "-12x" gives -12.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<long>(value);
}
} // namespace

void CFeedbackControl::OnSensorFailedReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    // Zero means no failure, and a payload without a number reads as zero too. The code is kept
    // for GetSensorFailure, and OnDeviceEvent checks the flag once the job is done.
    const int code = static_cast<int>(LeadingDecimal(reply.Text(), reply.length));
    m_sensorFailure = code;
    m_sensorFailed = code != 0;
    if (m_sensorFailed)
        FireEvent(EventCalibratingFailed);
}

void CFeedbackControl::OnSensorDoneReply(CEventInfo*)
{
    // Records the sensor's reply; the calibration as a whole ends later, in OnDeviceEvent or after
    // the frequency search.
    m_sensorDone = TRUE;
    FireEvent(EventCalibratingDone);
}

void CFeedbackControl::OnCalRefFrqEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case EventCalRefFrqPeakFound:
        // A found peak lets the next calibration make do with the fine search.
        m_frqCalPending = FALSE;
        if (IsDynamicMode()) {
            // The drive has to follow the new operating point, so values are built, announced and
            // pushed directly, without the clamping of the full update cycle.
            Modify(ParamDynamicAmp);
            BuildDeviceValues();
            NotifyChangedParameters();
            PushDeviceValues();
        }
        break;
    case EventCalRefFrqPeakNotFound:
        // With no peak to refine, the next calibration has to run the full search again.
        m_frqCalPending = TRUE;
        if (m_sensorCalibrating)
            FireEvent(EventCalibratingFailed);
        break;
    case EventCalRefFrqEnd:
        // Closes a sensor calibration that went on into the search. A search started by command
        // finds the flag clear and fires no calibration event.
        if (m_sensorCalibrating) {
            m_sensorCalibrating = FALSE;
            FireEvent(EventEndOfCalibrating);
        }
        break;
    default:
        break;
    }
}

void CFeedbackControl::OnInputSignalEvent(CEventInfo* info)
{
    if (info->GetId() != CSignal::kChanged || !info->GetSender())
        return;
    // Works on a copy, so the values stay the same while the notices below run.
    const CSignal copy(*static_cast<CSignal*>(info->GetSender()));
    switch (copy.GetId()) {
    // Both signals can serve as the DC signal, depending on the head type, so either one affects
    // the DC and force set points and their units.
    case CScanHeadCalibration::kInChannel0:
    case CScanHeadCalibration::kInLeverDC:
        if (copy.GetId() == CScanHeadCalibration::kInLeverDC) {
            m_in3.Assign(copy);
            NotifyUnit(ParamSetPointDC);
        }
        else {
            m_in0.Assign(copy);
        }
        NotifyUnit(ParamSetPoint);
        Modify(ParamSetPointForce);
        Modify(ParamSetPointDC);
        ComputeSetPointFractions();
        RunUpdateCycle();
        break;
    case CScanHeadCalibration::kInChannel2: m_in2.Assign(copy); break;
    case CScanHeadCalibration::kInLeverAmp:
        m_in4.Assign(copy);
        // The wanted amplitude keeps its physical value and the fraction is adapted. It must be
        // recomputed before the cycle runs, or the cycle would use the old scaling.
        m_dynamicAmpFrac = m_in4.ToFraction(m_dynamicAmp);
        Modify(ParamDynamicAmp);
        RunUpdateCycle();
        ConfigureSweepData();
        break;
    case CScanHeadCalibration::kInLeverPhase:
        m_in5.Assign(copy);
        NotifyUnit(ParamSetPointPhase);
        Modify(ParamSetPointPhase);
        ComputeSetPointFractions();
        RunUpdateCycle();
        ConfigureSweepData();
        break;
    default: break;
    }
}

void CFeedbackControl::OnOutputSignalEvent(CEventInfo* info)
{
    if (!info->GetSender())
        return;
    const CSignal copy(*static_cast<CSignal*>(info->GetSender()));
    if (copy.GetId() == CScanHeadCalibration::kOutAnalogOut0) {
        m_out4.Assign(copy);
        RunUpdateCycle();
    }
    else if (copy.GetId() == CScanHeadCalibration::kOutDriveAmp) {
        m_out8.Assign(copy);
        // Both amplitudes are expressed in this output's unit, so they are reported as changed;
        // the full update cycle is not run here.
        Modify(ParamRefAmplitude);
        Modify(ParamForceModAmp);
        NotifyChangedParameters();
    }
}

// Needs a calibration; the constructor and OnCalibrationEvent test the pointer before calling.
void CFeedbackControl::ReadCalibrationModes()
{
    m_ctrlInPol = m_calibration->GetCtrlInPol();
    m_zAxisPol = m_calibration->GetZAxisPol();
    m_ch0Corr = m_calibration->GetCh0Corr();
    m_setPointCheck = m_calibration->GetSetPointCheck();
}

void CFeedbackControl::OnCalibrationEvent(CEventInfo* info)
{
    if (!m_calibration)
        return;
    switch (info->GetId()) {
    case 1:
        // Its signals are gone with it; nothing to remove.
        m_calibration = nullptr;
        break;
    case CScanHeadCalibration::kModesChanged:
        ReadCalibrationModes();
        RunUpdateCycle();
        break;
    case CScanHeadCalibration::kLeverSpringConstChanged:
        // A new spring constant means a different lever, so the old resonance no longer counts and
        // the force set point has to be converted anew.
        m_frqCalPending = TRUE;
        Modify(ParamSetPointForce);
        ComputeSetPointFractions();
        RunUpdateCycle();
        break;
    case CScanHeadCalibration::kDefaultDynRefAmpChanged:
        // Only cached here: the present drive stays as it is, and SetDefaults takes up the new
        // value when it next runs.
        m_defaultDynRefAmp = m_calibration->GetDefaultDynRefAmp();
        break;
    case CScanHeadCalibration::kDefaultForceModRefAmpChanged:
        m_defaultForceModRefAmp = m_calibration->GetDefaultForceModRefAmp();
        break;
    default: break;
    }
}

void CFeedbackControl::OnSystemParameterChanged(CEventInfo* info)
{
    if (!m_system)
        return;
    if (info->GetId() == NotifyDestroyed) {
        m_system = nullptr;
        return;
    }
    if (info->GetId() != NotifyValueChanged)
        return;
    switch (ParameterIdOf(info)) {
    case CMeassureSystem::ParamAOut0: RunUpdateCycle(); break;
    case CMeassureSystem::ParamHeadType: {
        const int headType = SystemLong(CMeassureSystem::ParamHeadType);
        // A notice with an unchanged head type must not reach SetDefaults, which would discard the
        // user's settings.
        if (headType != m_headType) {
            m_headType = headType;
            SetDefaults();
            ConfigureSweepData();
        }
        break;
    }
    case CMeassureSystem::ParamSPMMode: {
        const int mode = SystemLong(CMeassureSystem::ParamSPMMode);
        if (mode != m_mode) {
            // Going from a static or force modulation mode to a dynamic one asks for a full
            // search. Switching among the dynamic modes, say from dynamic to phase contrast, keeps
            // the peak already found.
            if ((m_mode == CMeassureSystem::ModeStatic || m_mode == CMeassureSystem::ModeForceModulation) &&
                (mode == CMeassureSystem::ModeDynamic || mode == CMeassureSystem::ModePhaseContrast ||
                 mode == CMeassureSystem::ModeConstPhase))
                m_frqCalPending = TRUE;
            // The new mode must be stored before the cycle runs, because the mode decides which
            // set point is active.
            m_mode = mode;
            RunUpdateCycle();
            if (m_device && IsNetReady())
                SendCalibrateSensor();
        }
        break;
    }
    default: break;
    }
}

void CFeedbackControl::OnApproachEvent(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_approach = nullptr;
        return;
    }
    // Once the tip has arrived, the reference phase is calibrated; StartPhaseCalibration decides
    // whether the mode calls for a device job.
    if (info->GetId() == CTipApproach::NotifyStatus &&
        info->As(CTipApproach::NotifyStatus) == CTipApproach::StatusApproachDone)
        StartPhaseCalibration();
}

// ---------------------------------------------------------------------------------------------
// Small helpers

BOOL CFeedbackControl::IsNetReady() const
{
    CFxNet* net = GetNet();
    return net && net->IsReady();
}

long CFeedbackControl::SystemLong(int id)
{
    // Without a measuring system the answer is 0, which callers cannot tell from a real zero.
    if (!m_system)
        return 0;
    CFxValue value(0L);
    m_system->GetValue(value, id);
    return value.GetLong();
}

void CFeedbackControl::SetSystemMode(long mode)
{
    // m_mode is left alone here; it follows when the system's change notice reaches
    // OnSystemParameterChanged, which also does the work that goes with a mode change.
    if (m_system)
        m_system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(mode));
}

void CFeedbackControl::Trace(const char* text)
{
    TraceLine(text, 1);
}
