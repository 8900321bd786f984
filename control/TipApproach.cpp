/*
 * Runs the stepper movements of the tip as a state machine driven by commands, device events and
 * calibration events. ExecuteCommand starts a movement when the block is idle; otherwise it aborts
 * the running one and stores the wanted state in m_pendingState, which the end-of-job handlers
 * pass to GoToState. For heads other than R-STM an approach command first has the feedback block
 * calibrate the sensor. Parameters are rounded to the integer steps sent to the device, and a push
 * writes the stepper settings marked as changed. Connect has to find the device before commands
 * take effect.
 */
#include "control/TipApproach.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FeedbackControl.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipScan.h"
#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "core/PayloadFields.h"
#include "core/Vector3.h"
#include "panels/ApproachPanel.h"

#include <algorithm>
#include <type_traits>

namespace
{
// GetParameter returns and SetParameter reads the kinds given here, so a change of kind has to be
// made in all three places. The zero row closes the table.
const CFxTableEntry kParameters[] = {
    {CTipApproach::ParamApproachSteps, "ApproachSteps", CFxValue::KindLong, 0},
    {CTipApproach::ParamWithdrawSteps, "WithdrawSteps", CFxValue::KindLong, 0},
    {CTipApproach::ParamAutoPeriode, "AutoPeriode", CFxValue::KindDouble, 0},
    {CTipApproach::ParamMovePeriode, "MovePeriode", CFxValue::KindDouble, 0},
    {CTipApproach::ParamSlope, "Slope", CFxValue::KindLong, 0},
    {CTipApproach::ParamAutoStartStop, "AutoStartStop", CFxValue::KindLong, 0},
    {CTipApproach::ParamAutoReloadParameter, "AutoReloadParameter", CFxValue::KindLong, 0},
    {CTipApproach::ParamAutoReloadWorkspace, "AutoReloadWorkspace", CFxValue::KindLong, 0},
    {CTipApproach::ParamApproachSpeed, "ApproachSpeed", CFxValue::KindDouble, 0},
    {CTipApproach::ParamManualSpeed, "ManualSpeed", CFxValue::KindDouble, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kCommands[] = {
    {CTipApproach::CmdStartApproach, "Start approach", 0, 0},
    {CTipApproach::CmdStartWithdraw, "Start withdraw", 0, 0},
    {CTipApproach::CmdStartMovingUp, "Start moving up", 0, 0},
    {CTipApproach::CmdStartMovingDown, "Start moving down", 0, 0},
    {CTipApproach::CmdStopMoving, "Stop moving", 0, 0},
    {CTipApproach::CmdStartParking, "Start parking", 0, 0},
    {CTipApproach::CmdMakeSnoop, "Make a snoop", 0, 0},
    {CTipApproach::CmdTestFunc1, "TestFunc 1", 0, 0},
    {CTipApproach::CmdTestFunc2, "TestFunc 2", 0, 0},
    {CTipApproach::CmdTestFunc3, "TestFunc 3", 0, 0},
    {0, nullptr, 0, 0},
};

const CFxTableEntry kEvents[] = {
    {CTipApproach::EventApproachStarted, "Approach started", 0, 0},
    {CTipApproach::EventApproachDone, "Approach done", 0, 0},
    {CTipApproach::EventApproachAborted, "Approach aborted", 0, 0},
    {CTipApproach::EventWithdrawStarted, "Withdraw started", 0, 0},
    {CTipApproach::EventWithdrawDone, "Withdraw done", 0, 0},
    {CTipApproach::EventMovingStarted, "Moving started", 0, 0},
    {CTipApproach::EventMovingStopped, "Moving stopped", 0, 0},
    {CTipApproach::EventParkingStarted, "Parking started", 0, 0},
    {CTipApproach::EventParkingDone, "Parking done.", 0, 0},
    {0, nullptr, 0, 0},
};

// StatusText uses the status code as the index, so the order matters: code 0 gives "Ready." and
// code 14 "Adjustment done.". A text inserted in the middle would shift those after it.
const char* const kStatusTexts[] = {
    "Ready.",          "Adjusting...",          "Approaching...",    "Approach done.",      "Approach aborted.",
    "Parking scanhead...", "Sensor parked.",    "Lifting off sensor.", "Moving towards sample.", "Sensor failed.",
    "Approach failed.", "Adjustment failed.",   "User break.",       "Approach at max limit.", "Adjustment done.",
};

// Order in which changed parameters are announced.
constexpr int kAnnounceOrder[] = {7, 1, 2, 3, 5, 8, 9, 10, 11, 12};

// The defaults that depend on the head type, before rounding; SetDefaults gives the other
// parameters fixed values.
struct SDefaults
{
    long approachSteps;
    long withdrawSteps;
    double autoPeriode;
    double movePeriode;
    long autoStartStop;
    double approachSpeed;
};

// R-AFM has no case of its own and takes the default row with 10000 approach steps. The values are
// raw: NormalizeParameters later turns the speed 0.7 into 89/127, about 0.7008.
SDefaults DefaultsFor(LONG headType)
{
    switch (headType) {
    case CMeassureSystem::HeadTypeUnknown: return {1000, 20, 0.01, 0.002, 0, 0.1};
    case CMeassureSystem::HeadTypeRStm: return {10000, 20, 0.01, 0.001, 1, 0.7};
    case CMeassureSystem::HeadTypeAfm:
    case CMeassureSystem::HeadTypeDfm6:
    case CMeassureSystem::HeadTypeDfm7: return {65000, 1000, 0.02, 0.02, 1, 0.09};
    default: return {10000, 20, 0.01, 0.002, 0, 0.1};
    }
}

CString Decimal(long value)
{
    CString text;
    text.Format("%ld", value);
    return text;
}

} // namespace

// Codes 0 to 14 index the table; negative or larger ones give the fallback text, so the result is
// never null.
const char* CTipApproach::StatusText(int code)
{
    return code >= 0 && code < static_cast<int>(std::size(kStatusTexts)) ? kStatusTexts[code] : "Unknown Message.";
}

// Reads the head type once; OnSystemParameterChanged follows later changes. Without a system block
// m_headType keeps its initial value.
CTipApproach::CTipApproach(DWORD kind, const CStringValue& name) : CFxFactoryBlock(kind, name)
{
    m_system = FindFxBlock(kMeassureSystem);
    if (m_system) {
        m_systemSubscription.Subscribe(m_system, CEventListener(this, &CTipApproach::OnSystemParameterChanged));
        CFxValue value(0L);
        m_headType = m_system->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
    }
}

// Stops first, while the device and feedback pointers are still held, then drops the subscriptions
// before the pointers they belong to. The panel holds a pointer to this block, so it has to go as
// well.
CTipApproach::~CTipApproach()
{
    if (IsActive())
        Stop();
    ForgetFeedback();
    m_systemSubscription.Reset();
    m_system = nullptr;
    DestroyPanel();
    if (m_device) {
        UnbindDevice(m_device);
        m_device = nullptr;
    }
}

// The per-event subscriptions and the notice subscription belong to the same block and are dropped
// together. A null m_feedback means that nothing was subscribed or that OnFeedbackNotice has
// already seen the block go.
void CTipApproach::ForgetFeedback()
{
    if (!m_feedback)
        return;
    for (CEventSubscription& subscription : m_calibrationEvents)
        subscription.Reset();
    m_feedbackSubscription.Reset();
    m_feedback = nullptr;
}

// The base class gets the factory before the panel is created and attached. The destructor removes
// the panel through DestroyPanel.
void CTipApproach::SetFactory(CFxBlockFactory* factory)
{
    CFxFactoryBlock::SetFactory(factory);
    auto* panel = new CApproachPanel(this, GetAppMainWnd());
    AttachPanel(panel);
}

// Can be called again after Disconnect: m_device and m_subscribed guard the binding and the
// subscriptions, so handlers are not registered twice. A missing device or feedback block does not
// make it fail; a later Connect from the inactive state looks again.
BOOL CTipApproach::Connect()
{
    if (IsActive())
        return TRUE;
    CFxFactoryBlock::Connect();
    if (!m_device && GetFactory()) {
        m_device = GetFactory()->GetDevice();
        if (m_device) {
            const CEventListener acknowledge(this, &CTipApproach::OnAcknowledgeRequest);
            // The '+' reply has to reach its handler before the approach job ends, because
            // OnDeviceEvent then judges success by m_approachDone. 'D' and 'W' just need an
            // acknowledgement and share a handler.
            BindDevice(m_device, CEventListener(this, &CTipApproach::OnDeviceEvent),
                       {{'=', CEventListener(this, &CTipApproach::OnValueReply)},
                        {'+', CEventListener(this, &CTipApproach::OnApproachDoneReply)},
                        {'.', CEventListener(this, &CTipApproach::OnStepCountReply)},
                        {'M', CEventListener(this, &CTipApproach::OnParkedReply)},
                        {'D', acknowledge},
                        {'W', acknowledge}});
        }
    }
    if (GetNet() && !m_subscribed) {
        m_feedback = GetNet()->FindBlock(kFeedbackControl);
        if (m_feedback) {
            const struct
            {
                int event;
                void (CTipApproach::*handler)(CEventInfo*);
            } events[] = {
                {CFeedbackControl::EventStartOfCalibrating, &CTipApproach::OnCalibrationStarted},
                {CFeedbackControl::EventEndOfCalibrating, &CTipApproach::OnCalibrationEnd},
                {CFeedbackControl::EventCalibratingDone, &CTipApproach::OnCalibrationDone},
                {CFeedbackControl::EventCalibratingFailed, &CTipApproach::OnCalibrationFailed},
            };
            // A row added to events without a slot in m_calibrationEvents would make the loop run
            // past the array; this stops the build instead.
            static_assert(std::size(events) == std::extent_v<decltype(m_calibrationEvents)>);
            for (size_t i = 0; i < std::size(events); ++i)
                m_calibrationEvents[i].Subscribe(m_feedback, CFxBlock::EventChannel(), {events[i].event},
                                                 CEventListener(this, events[i].handler));
            // Per-event subscriptions hear nothing of the block's end; its own notices do.
            m_feedbackSubscription.Subscribe(m_feedback, CEventListener(this, &CTipApproach::OnFeedbackNotice));
            // Set only once a feedback block was found, so a Connect made before that block exists
            // leaves the search open.
            m_subscribed = TRUE;
        }
    }
    return TRUE;
}

BOOL CTipApproach::Disconnect()
{
    if (IsActive()) {
        // A running movement is aborted before the base class disconnects. m_device and its
        // binding are kept for the next Connect.
        if (m_state != Idle && m_device)
            m_device->Abort();
        CFxFactoryBlock::Disconnect();
    }
    return TRUE;
}

// Also runs when the head type changes, and then overwrites what the user has set. Values are
// normalised before they are announced, so listeners see the rounded ones.
void CTipApproach::SetDefaults()
{
    const SDefaults d = DefaultsFor(m_headType);
    m_approachSteps = d.approachSteps;
    m_withdrawSteps = d.withdrawSteps;
    m_autoPeriode = d.autoPeriode;
    m_movePeriode = d.movePeriode;
    m_slope = 3;
    m_autoStartStop = d.autoStartStop;
    m_autoReloadParameter = 0;
    m_autoReloadWorkspace = 0;
    m_approachSpeed = d.approachSpeed;
    m_manualSpeed = 1.0;
    NormalizeParameters();
    // Flags the whole set, since NormalizeParameters flags just the values it had to alter.
    for (int id : kAnnounceOrder)
        Flag(id);
    // PrepareStepper adds bits for differences but clears none, so marking all settings first
    // makes the push write even those equal to the last ones. If the net is not ready, the bits
    // stay set for a later push.
    m_stepperChanged = StepperAll;
    PrepareManualStepper(0);
    PushStepperSettings();
    NotifyChangedParameters();
}

// An unknown id returns before anything is flagged. A known one is limited and then announced,
// even if the value is the same as before. Nothing goes to the device here; the next movement
// prepares and pushes the stepper settings.
void CTipApproach::SetParameter(int id, const CFxValue& value)
{
    switch (id) {
    case ParamApproachSteps: m_approachSteps = value.GetLong(); break;
    case ParamWithdrawSteps: m_withdrawSteps = value.GetLong(); break;
    case ParamAutoPeriode: m_autoPeriode = value.GetDouble(); break;
    case ParamMovePeriode: m_movePeriode = value.GetDouble(); break;
    case ParamSlope: m_slope = value.GetLong(); break;
    case ParamAutoStartStop: m_autoStartStop = value.GetLong(); break;
    case ParamAutoReloadParameter: m_autoReloadParameter = value.GetLong(); break;
    case ParamAutoReloadWorkspace: m_autoReloadWorkspace = value.GetLong(); break;
    case ParamApproachSpeed: m_approachSpeed = value.GetDouble(); break;
    case ParamManualSpeed: m_manualSpeed = value.GetDouble(); break;
    default: return;
    }
    Flag(id);
    NormalizeParameters();
    NotifyChangedParameters();
}

// An unknown id yields a long 0, so out is assigned on every path.
void CTipApproach::GetParameter(CFxValue& out, int id)
{
    switch (id) {
    case ParamApproachSteps: out = CFxValue(m_approachSteps); break;
    case ParamWithdrawSteps: out = CFxValue(m_withdrawSteps); break;
    case ParamAutoPeriode: out = CFxValue(m_autoPeriode); break;
    case ParamMovePeriode: out = CFxValue(m_movePeriode); break;
    case ParamSlope: out = CFxValue(m_slope); break;
    case ParamAutoStartStop: out = CFxValue(m_autoStartStop); break;
    case ParamAutoReloadParameter: out = CFxValue(m_autoReloadParameter); break;
    case ParamAutoReloadWorkspace: out = CFxValue(m_autoReloadWorkspace); break;
    case ParamApproachSpeed: out = CFxValue(m_approachSpeed); break;
    case ParamManualSpeed: out = CFxValue(m_manualSpeed); break;
    default: out = CFxValue(0L); break;
    }
}

void CTipApproach::ParameterUnit(CString& out, int id, int)
{
    out = (id == ParamAutoPeriode || id == ParamMovePeriode) ? "s" : "";
}

const CFxTableEntry* CTipApproach::NameTable(int which)
{
    return PickTable(which, kParameters, kCommands, kEvents);
}

// Brings the parameters into the ranges and steps of the integers sent to the device. It flags
// what it alters but announces nothing; the callers do that with NotifyChangedParameters.
void CTipApproach::NormalizeParameters()
{
    auto limit = [this](long& value, long lo, long hi, int id) {
        const long limited = std::clamp(value, lo, hi);
        if (limited != value) {
            value = limited;
            Flag(id);
        }
    };
    auto quantise = [this](double& value, double scale, int lo, int hi, int id) {
        // A speed of 0.09 gives 0.09 x 127 = 11.43, so q is 11 and the stored speed 11/127, about
        // 0.0866. A period of 0.0126 s gives 12.6, so q is 13 and 0.013 s is stored. The parameter
        // shown is thus the one the stepper gets.
        const int q = std::clamp(RoundToInt(value * scale), lo, hi);
        const double quantised = scale == 127.0 ? q * (1.0 / 127.0) : q * 0.001;
        // Compared with a tolerance, so that floating-point noise is not announced as a change.
        // The quantised value is stored either way.
        if (!IsNearlyEqual(value, quantised))
            Flag(id);
        value = quantised;
    };
    // The upper limit of 255 keeps the slope within the byte that PrepareStepper casts it to.
    limit(m_slope, 1, 255, ParamSlope);
    limit(m_approachSteps, 1, 65535, ParamApproachSteps);
    limit(m_withdrawSteps, 1, 65535, ParamWithdrawSteps);
    // The range is not symmetric: -128/127 is about -1.0079, while the top end is 1.
    quantise(m_approachSpeed, 127.0, -128, 127, ParamApproachSpeed);
    quantise(m_autoPeriode, 1000.0, -32768, 32767, ParamAutoPeriode);
    quantise(m_manualSpeed, 127.0, -128, 127, ParamManualSpeed);
    quantise(m_movePeriode, 1000.0, -32768, 32767, ParamMovePeriode);
}

// m_changed holds one bit per parameter id, so ids must stay below 32. An id missing from
// kAnnounceOrder is not announced, and its bit is cleared with the rest.
void CTipApproach::NotifyChangedParameters()
{
    for (int id : kAnnounceOrder)
        if (m_changed & (1u << id))
            NotifyValue(id);
    m_changed = 0;
}

// Direction is 0 for the approach and downward moves and 1 for withdrawing, parking and upward
// moves. Differences are added to m_stepperChanged instead of replacing it, so changes not yet
// pushed are kept.
void CTipApproach::PrepareStepper(double speed, double period, int direction)
{
    // The quantised values: truncating speed x 127 would lose a unit for some of them.
    const SStepper next{RoundToInt(speed * 127.0), RoundToInt(period * 1000.0), direction,
                        static_cast<BYTE>(m_slope & 0xFF)};
    if (next.size != m_stepper.size)
        m_stepperChanged |= StepperSize;
    if (next.periode != m_stepper.periode)
        m_stepperChanged |= StepperPeriode;
    if (next.direction != m_stepper.direction)
        m_stepperChanged |= StepperDirection;
    if (next.slope != m_stepper.slope)
        m_stepperChanged |= StepperSlope;
    m_stepper = next;
}

// While the net is missing or not ready this returns with the change bits untouched, so the
// settings go out with a later push.
void CTipApproach::PushStepperSettings()
{
    if (!GetNet() || !GetNet()->IsReady())
        return;
    if (m_device) {
        // Written ahead of the settings on each push, even when none of them changed.
        WriteAttribute(DeviceCode::kStepperSelect, 0);
        if (m_stepperChanged & StepperSize)
            WriteAttribute(DeviceCode::kStepperSize, m_stepper.size);
        if (m_stepperChanged & StepperPeriode)
            WriteAttribute(DeviceCode::kStepperPeriode, m_stepper.periode);
        if (m_stepperChanged & StepperDirection)
            WriteAttribute(DeviceCode::kStepperDir, m_stepper.direction);
        if (m_stepperChanged & StepperSlope)
            WriteAttribute(DeviceCode::kStepperSlope, m_stepper.slope);
    }
    m_stepperChanged = 0;
}

// Without a device the write is dropped, so callers need no check of their own.
void CTipApproach::WriteAttribute(BYTE code, LONG value)
{
    if (m_device)
        m_device->WriteAttribute(code, value, 0, -1);
}

void CTipApproach::SendCommand(BYTE code, const CString& text)
{
    if (m_device)
        m_device->SendCommand(code, CStringValue(text.GetString()), 0, -1);
}

CFxBlock* CTipApproach::FindPeer(DWORD kind) const
{
    return FindFxBlock(kind);
}

// Begins the state asked for when the previous movement has ended. The Start methods set
// m_pendingState anew, so a request is used up once it is followed. Adjusting leads on to
// Approaching.
void CTipApproach::GoToState(int state)
{
    switch (state) {
    case Idle: m_state = Idle; break;
    case MovingUp: StartMoveUp(); break;
    case MovingDown: StartMoveDown(); break;
    case Approaching: StartApproach(); break;
    case Withdrawing: StartWithdraw(); break;
    case Parking: StartPark(); break;
    case Adjusting: StartAdjusting(Approaching); break;
    default: break;
    }
}

// Called at once for R-STM heads and after the calibration for others. It just launches the
// movement; the end is handled in OnDeviceEvent when the kDoApproach job is done.
void CTipApproach::StartApproach()
{
    // A stop meant for an earlier movement must not end this one.
    m_stopRequested = FALSE;
    CAppServices* app = GetAppServices();
    // Reload first, so that a reloaded file cannot bring its Z offset back for the approach.
    if (app && m_autoReloadParameter != 0 && !app->GetParameterName().IsEmpty())
        app->LoadParameters(app->GetParameterName());
    if (app && m_autoReloadWorkspace != 0 && !app->GetWorkspaceName().IsEmpty())
        app->LoadWorkspace(app->GetWorkspaceName(), TRUE);
    if (CFxBlock* scan = FindPeer(kTipScan)) {
        CFxValue value(0L);
        CVector3 offset;
        // The whole vector is read first, so that x and y are written back unchanged and just z
        // becomes 0.
        scan->GetValue(value, CTipScan::ParamScanOffset).GetVector(offset);
        offset.z = 0.0;
        scan->SetValue(CTipScan::ParamScanOffset, CFxValue(offset));
    }
    m_state = Approaching;
    // Cleared for this run. If it is still false when the job ends, no '+' reply came and the
    // approach counts as aborted.
    m_approachDone = FALSE;
    FireEvent(EventMovingStarted);
    PrepareAutoStepper(0);
    PushStepperSettings();
    m_pendingState = Idle;
    if (m_headType == CMeassureSystem::HeadTypeAfm || m_headType == CMeassureSystem::HeadTypeDfm6 ||
        m_headType == CMeassureSystem::HeadTypeDfm7 || m_headType == CMeassureSystem::HeadTypeRAfm) {
        auto* system = dynamic_cast<CMeassureSystem*>(m_system);
        const CScanHeadCalibration* calibration = system ? system->GetCalibration() : nullptr;
        // The start position is a fraction of full scale: 0.25 gives 8191.75, so 8192 is written.
        // Values beyond -1 or 1 are clamped, and a missing calibration gives 0.
        const double position = calibration ? std::clamp(calibration->GetApproachStartPos(), -1.0, 1.0) : 0.0;
        WriteAttribute(DeviceCode::kRetract, RoundToInt(position * 32767.0));
    }
    SendCommand(DeviceCode::kDoApproach, Decimal(m_approachSteps));
}

// State and m_pendingState are set before the trigger, because OnCalibrationStarted ignores an
// idle block and OnCalibrationEnd acts just in Adjusting. nextState is where a successful
// calibration leads.
void CTipApproach::StartAdjusting(int nextState)
{
    m_stopRequested = FALSE;
    m_state = Adjusting;
    Status(StatusAdjusting);
    m_adjustmentFailed = FALSE;
    m_pendingState = nextState;
    if (m_feedback)
        m_feedback->Trigger(CFeedbackControl::CmdCalibrateSensor);
}

// The withdraw, park and manual moves call this before their step command is sent. With
// m_autoStartStop at 0 a running scan is left alone.
void CTipApproach::StopScanIfAutomatic()
{
    if (m_autoStartStop != 0)
        if (CFxBlock* scan = FindPeer(kTipScan))
            scan->Trigger(CTipScan::CmdStopScanning);
}

// Sends a step count, so the job ends by itself and OnDeviceEvent then fires EventWithdrawDone.
// The retract attribute goes to -32765 before the first step and to 32767 at the end.
void CTipApproach::StartWithdraw()
{
    m_stopRequested = FALSE;
    m_state = Withdrawing;
    StopScanIfAutomatic();
    FireEvent(EventMovingStarted);
    FireEvent(EventWithdrawStarted);
    Status(StatusLiftingOff);
    PrepareAutoStepper(1);
    PushStepperSettings();
    m_pendingState = Idle;
    WriteAttribute(DeviceCode::kRetract, -32765);
    SendCommand(DeviceCode::kDoStep, Decimal(m_withdrawSteps));
}

// Unlike a withdraw it sends no step count. m_parked is cleared first, so that OnDeviceEvent can
// tell a completed parking from one that was stopped.
void CTipApproach::StartPark()
{
    m_stopRequested = FALSE;
    StopScanIfAutomatic();
    m_state = Parking;
    m_parked = FALSE;
    FireEvent(EventMovingStarted);
    FireEvent(EventParkingStarted);
    Status(StatusParking);
    PrepareManualStepper(1);
    PushStepperSettings();
    m_pendingState = Idle;
    WriteAttribute(DeviceCode::kRetract, -32765);
    SendCommand(DeviceCode::kStartStep, "");
}

// The step command carries no count, so the move goes on until a stop or another movement command
// aborts it.
void CTipApproach::StartMoveUp()
{
    m_stopRequested = FALSE;
    StopScanIfAutomatic();
    m_state = MovingUp;
    FireEvent(EventMovingStarted);
    Status(StatusLiftingOff);
    PrepareManualStepper(1);
    PushStepperSettings();
    m_pendingState = Idle;
    WriteAttribute(DeviceCode::kRetract, -32765);
    SendCommand(DeviceCode::kStartStep, "");
}

// Unlike the upward moves it does not write the retract attribute before stepping; the end of the
// job still sets it to 32767.
void CTipApproach::StartMoveDown()
{
    m_stopRequested = FALSE;
    StopScanIfAutomatic();
    m_state = MovingDown;
    FireEvent(EventMovingStarted);
    Status(StatusMovingTowardsSample);
    PrepareManualStepper(0);
    PushStepperSettings();
    m_pendingState = Idle;
    SendCommand(DeviceCode::kStartStep, "");
}

// Leaves m_state alone: the end of the aborted job changes it by passing m_pendingState to
// GoToState. A second request before that end replaces the first. Needs a valid m_device, which
// ExecuteCommand checks.
void CTipApproach::AbortOrRequest(int pending)
{
    m_device->Abort();
    m_pendingState = pending;
}

// Returns 0 on every path, so the result does not tell whether a command took effect. Without a
// device nothing happens, and no event is fired.
int CTipApproach::ExecuteCommand(int commandId)
{
    if (!m_device)
        return 0;
    // Each start: from idle it starts, in its own state it does nothing, else it aborts the
    // running movement and asks for its own after it.
    auto start = [this](int own, int pending, void (CTipApproach::*begin)()) {
        if (m_state == Idle)
            (this->*begin)();
        else if (m_state != own)
            AbortOrRequest(pending);
    };
    switch (commandId) {
    case CmdStartApproach:
        // Fired in any state, even when an approach is already running and nothing else follows.
        FireEvent(EventApproachStarted);
        if (m_state == Idle) {
            if (m_headType == CMeassureSystem::HeadTypeRStm)
                StartApproach();
            else
                StartAdjusting(Approaching);
        } else if (m_state != Approaching) {
            // Heads that need the calibration ask for Adjusting, not Approaching. For an AFM head
            // that is withdrawing, the step job is aborted, its end calls StartAdjusting, and
            // OnCalibrationEnd then calls StartApproach.
            AbortOrRequest(m_headType == CMeassureSystem::HeadTypeRStm ? Approaching : Adjusting);
        }
        break;
    case CmdStartWithdraw: start(Withdrawing, Withdrawing, &CTipApproach::StartWithdraw); break;
    case CmdStartMovingUp: start(MovingUp, MovingUp, &CTipApproach::StartMoveUp); break;
    case CmdStartMovingDown: start(MovingDown, MovingDown, &CTipApproach::StartMoveDown); break;
    case CmdStartParking: start(Parking, Parking, &CTipApproach::StartPark); break;
    case CmdStopMoving: StopMoving(); break;
    case CmdMakeSnoop:
        // Uses the automatic stepper settings in direction 0, as the approach does, but leaves
        // m_state as it is.
        PrepareAutoStepper(0);
        PushStepperSettings();
        SendCommand(DeviceCode::kDoSnoop, "1");
        break;
    case CmdTestFunc2: {
        // Sent as four decimal byte values, highest first: 1000 steps give 178957, which is
        // 0x2BB0D, so the text is "0,2,187,13". With at most 65535 steps the product stays below
        // 2^24 and the first value is 0.
        const DWORD n = static_cast<DWORD>(RoundToInt(m_approachSteps * 178.95697066666668));
        CString text;
        text.Format("%lu,%lu,%lu,%lu", static_cast<unsigned long>(n >> 24), static_cast<unsigned long>((n >> 16) & 0xFF),
                    static_cast<unsigned long>((n >> 8) & 0xFF), static_cast<unsigned long>(n & 0xFF));
        SendCommand(DeviceCode::kSFMRefFrq, text);
        break;
    }
    case CmdTestFunc3: WriteAttribute(DeviceCode::kSensorLight, m_approachSteps); break;
    default: break;
    }
    return 0;
}

// While the device moves, an abort is enough, because the end of the job or calibration fires the
// closing events. Before that no such end is to be expected, so the rest of the method fires them
// itself.
void CTipApproach::StopMoving()
{
    if (m_state == Idle)
        return;
    if (m_deviceMoving) {
        AbortOrRequest(Idle);
        return;
    }
    // Nothing runs in the electronics yet: take the queued movement back.
    m_device->CancelQueued(DeviceCode::kStartStep);
    m_device->CancelQueued(DeviceCode::kDoStep);
    m_device->CancelQueued(DeviceCode::kDoApproach);
    // Covers a job that left the queue before it could be cancelled: OnDeviceEvent aborts it when
    // it is reported as sent. The Start methods clear the flag.
    m_stopRequested = TRUE;
    m_pendingState = Idle;
    m_deviceMoving = FALSE;
    WriteAttribute(DeviceCode::kRetract, 32767);
    if (m_state == Withdrawing)
        FireEvent(EventWithdrawDone);
    // Adjusting counts as part of the approach, since EventApproachStarted was fired before the
    // calibration began.
    if (m_state == Approaching || m_state == Adjusting) {
        FireEvent(EventApproachAborted);
        Status(StatusUserBreak);
    }
    Status(StatusReady);
    FireEvent(EventMovingStopped);
    GoToState(Idle);
}

// Follows the movement jobs from sent to done. m_deviceMoving is set in between, and StopMoving
// chooses its way of stopping by it.
void CTipApproach::OnDeviceEvent(CEventInfo* info)
{
    // EventJobSent carries the job's code as EventJobDone does.
    const int code = info->As(CDeviceLink::EventJobDone);
    switch (info->GetId()) {
    case CDeviceLink::EventDestroyed: m_device = nullptr; break;
    case CDeviceLink::EventJobSent:
        if (code == DeviceCode::kDoApproach)
            Status(StatusApproaching);
        if (code == DeviceCode::kDoApproach || code == DeviceCode::kDoStep || code == DeviceCode::kStartStep) {
            m_deviceMoving = TRUE;
            if (m_stopRequested) {
                m_device->Abort();
                m_stopRequested = FALSE;
                m_pendingState = Idle;
            }
        }
        break;
    case CDeviceLink::EventJobDone:
        if (code == DeviceCode::kDoApproach) {
            m_deviceMoving = FALSE;
            // The closing events of this movement come before GoToState, so that those of a
            // pending movement follow them in order.
            if (!m_approachDone) {
                FireEvent(EventApproachAborted);
                static constexpr int kReasonStatus[] = {StatusUserBreak, StatusSensorFailed, StatusApproachFailed,
                                                        StatusApproachAtMaxLimit};
                // The reason stored by OnValueReply picks the status: 2 gives
                // StatusApproachFailed. Without a reason, or with one above 3, it is
                // StatusApproachAborted.
                Status(m_reasonValid && m_reason < 4 ? kReasonStatus[m_reason] : StatusApproachAborted);
            }
            FireEvent(EventMovingStopped);
            GoToState(m_pendingState);
        } else if (code == DeviceCode::kDoStep && m_state == Withdrawing) {
            // A kDoStep job that ends in a state other than Withdrawing does not get here and
            // changes nothing.
            WriteAttribute(DeviceCode::kRetract, 32767);
            m_deviceMoving = FALSE;
            FireEvent(EventWithdrawDone);
            FireEvent(EventMovingStopped);
            Status(StatusReady);
            GoToState(m_pendingState);
        } else if (code == DeviceCode::kStartStep) {
            m_deviceMoving = FALSE;
            WriteAttribute(DeviceCode::kRetract, 32767);
            // Keeps "Sensor parked." on display after a completed parking; a parking that was
            // stopped shows "Ready.".
            if (!(m_state == Parking && m_parked))
                Status(StatusReady);
            FireEvent(EventMovingStopped);
            GoToState(m_pendingState);
        }
        break;
    case CDeviceLink::EventResendRequest:
        // All settings are sent again, changed or not, with the values last prepared.
        m_stepperChanged = StepperAll;
        PushStepperSettings();
        break;
    default: break;
    }
}

// Accepts payloads of 1 to 8 bytes that begin with the approach code. The low byte of the number
// after it is kept as the reason, which OnDeviceEvent reads if the job ends without success.
void CTipApproach::OnValueReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    const BYTE* payload = reply.data;
    const int length = reply.length;
    if (!payload || length < 1 || length >= 9 || payload[0] != DeviceCode::kDoApproach)
        return;
    CPayloadFields fields(payload + 1, length - 1);
    m_reason = static_cast<BYTE>(fields.Next() & 0xFF);
    m_reasonValid = TRUE;
}

// Records success, but the state stays Approaching until the job is reported as done. With
// automatic start on, scanning is triggered here already, before that report.
void CTipApproach::OnApproachDoneReply(CEventInfo*)
{
    m_approachDone = TRUE;
    FireEvent(EventApproachDone);
    Status(StatusApproachDone);
    if (m_autoStartStop != 0)
        if (CFxBlock* scan = FindPeer(kTipScan))
            scan->Trigger(CTipScan::CmdStartScanning);
}

// Expects two numbers: "0,7" reports 7, while a first number other than 0 drops the reply. The
// state picks the notification, and parking and adjusting report no steps.
void CTipApproach::OnStepCountReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    CPayloadFields fields(reply.data, reply.length);
    const long long a = fields.Next() & 0xFF;
    // Without a second number there is no count to report.
    if (!fields.LastHadComma())
        return;
    const long long b = fields.Next();
    if (a != 0)
        return;
    // Clamped before the cast, since a number outside the int range would otherwise change its
    // value.
    const int count = static_cast<int>(std::clamp<long long>(b, INT32_MIN, INT32_MAX));
    if (m_state == MovingUp || m_state == MovingDown)
        Notify(NotifyMoveSteps, count);
    else if (m_state == Approaching || m_state == Withdrawing)
        Notify(NotifyApproachSteps, count);
}

// Counts when the first number is 0 and the block is parking. The movement itself still ends with
// its job, which then finds m_parked set.
void CTipApproach::OnParkedReply(CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    CPayloadFields fields(reply.data, reply.length);
    if ((fields.Next() & 0xFF) != 0 || m_state != Parking)
        return;
    m_parked = TRUE;
    FireEvent(EventParkingDone);
    Status(StatusSensorParked);
}

void CTipApproach::OnAcknowledgeRequest(CEventInfo*)
{
    if (m_device)
        m_device->Acknowledge();
}

// The end of the system block is handled first, because m_system must not be read after it. A
// notice with an unchanged head type is ignored, as SetDefaults would overwrite the user's
// parameters.
void CTipApproach::OnSystemParameterChanged(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_system = nullptr;
        return;
    }
    if (info->GetId() != NotifyValueChanged || !m_system || ParameterIdOf(info) != CMeassureSystem::ParamHeadType)
        return;
    CFxValue value(0L);
    const LONG headType = m_system->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
    if (headType != m_headType) {
        m_headType = headType;
        SetDefaults();
    }
}

// Clearing m_subscribed lets a later Connect look for a feedback block and subscribe again.
void CTipApproach::OnFeedbackNotice(CEventInfo* info)
{
    if (info->GetId() == NotifyDestroyed) {
        m_feedback = nullptr;
        m_subscribed = FALSE;
    }
}

// A calibration that starts while this block is idle is ignored. Otherwise m_deviceMoving is set
// as for a sent job, so StopMoving aborts the calibration instead of emptying the queue.
void CTipApproach::OnCalibrationStarted(CEventInfo*)
{
    if (m_state == Idle)
        return;
    Status(StatusAdjusting);
    m_deviceMoving = TRUE;
    if (m_stopRequested && m_device) {
        m_device->Abort();
        m_stopRequested = FALSE;
        m_pendingState = Idle;
    }
}

// m_pendingState is still Approaching, as ExecuteCommand passed it to StartAdjusting, unless a
// command changed it meanwhile: Idle after a stop, Withdrawing after a withdraw.
void CTipApproach::OnCalibrationEnd(CEventInfo*)
{
    if (m_state != Adjusting)
        return;
    m_deviceMoving = FALSE;
    if (m_adjustmentFailed) {
        m_pendingState = Idle;
        GoToState(Idle);
        return;
    }
    // What a command asked for during the adjustment decides how it ends.
    const int pending = m_pendingState;
    // Adjusting means that an approach was asked for again during the calibration, so the
    // calibration is repeated first.
    if (pending == Approaching || pending == Adjusting) {
        Status(StatusAdjustmentDone);
        GoToState(pending);
    } else if (pending == Idle) {
        FireEvent(EventApproachAborted);
        Status(StatusUserBreak);
        Status(StatusReady);
        FireEvent(EventMovingStopped);
        GoToState(Idle);
    } else {
        // No "Ready." in this branch, since the pending movement starts at once and shows its own
        // status.
        FireEvent(EventApproachAborted);
        Status(StatusUserBreak);
        FireEvent(EventMovingStopped);
        GoToState(pending);
    }
}

// Reports calibrations that ran while the block was idle; for its own adjustment OnCalibrationEnd
// shows the text.
void CTipApproach::OnCalibrationDone(CEventInfo*)
{
    if (m_state == Idle)
        Status(StatusAdjustmentDone);
}

void CTipApproach::OnCalibrationFailed(CEventInfo*)
{
    // A movement of this block ends through its own job; only the adjustment ends here.
    if (m_state == Adjusting) {
        // With the state at Idle, an OnCalibrationEnd that follows returns at its first check, so
        // the pending approach is not started.
        m_deviceMoving = FALSE;
        m_state = Idle;
    }
    m_adjustmentFailed = TRUE;
    Status(StatusAdjustmentFailed);
}
