// CTipApproach: the block (kind 0x10101) that brings the tip to the sample and away from it. The
// approach loop runs in the electronics: the block sets the stepper attributes and the Z retract
// position, starts one device command per movement, follows the link's job notices and turns
// the replies into events, status codes and step counts. Before an approach (except with the
// R-STM head) it lets FeedbackControl calibrate the sensor.
//
// Peers are reached through the network; the block keeps the pointers it subscribed to and
// forgets each when it reports its end.
#pragma once

#include "control/FxBlock.h"
#include "platform/Messages.h"

class CDeviceLink;
class CMeassureSystem;

class CTipApproach : public CFxFactoryBlock
{
public:
    enum : int
    {
        ParamApproachSteps = 1,
        ParamWithdrawSteps = 2,
        ParamAutoPeriode = 3,
        ParamMovePeriode = 5,
        ParamSlope = 7,
        ParamAutoStartStop = 8,
        ParamAutoReloadParameter = 9,
        ParamAutoReloadWorkspace = 10,
        ParamApproachSpeed = 11,
        ParamManualSpeed = 12,
    };

    enum : int
    {
        CmdStartApproach = 1,
        CmdStartWithdraw = 2,
        CmdStartMovingUp = 3,
        CmdStartMovingDown = 4,
        CmdStopMoving = 5,
        CmdStartParking = 6,
        CmdMakeSnoop = 7,
        CmdTestFunc1 = 8,
        CmdTestFunc2 = 9,
        CmdTestFunc3 = 10,
    };

    enum : int
    {
        EventApproachStarted = 1,
        EventApproachDone = 2,
        EventApproachAborted = 3,
        EventWithdrawStarted = 4,
        EventWithdrawDone = 5,
        EventMovingStarted = 6,
        EventMovingStopped = 7,
        EventParkingStarted = 8,
        EventParkingDone = 9,
    };

    // Notifications beyond the block's 1001 to 1004, each sent by the block itself.
    static constexpr CNotice<1006, int> NotifyMoveSteps{};      // the step count
    static constexpr CNotice<1007, int> NotifyApproachSteps{};  // the step count
    static constexpr CNotice<1008, int> NotifyStatus{};         // the status code

    // Status codes of NotifyStatus, the index of the status text.
    enum : int
    {
        StatusReady = 0,
        StatusAdjusting = 1,
        StatusApproaching = 2,
        StatusApproachDone = 3,
        StatusApproachAborted = 4,
        StatusParking = 5,
        StatusSensorParked = 6,
        StatusLiftingOff = 7,
        StatusMovingTowardsSample = 8,
        StatusSensorFailed = 9,
        StatusApproachFailed = 10,
        StatusAdjustmentFailed = 11,
        StatusUserBreak = 12,
        StatusApproachAtMaxLimit = 13,
        StatusAdjustmentDone = 14,
    };

    enum ApproachState : int
    {
        Idle = 0,
        MovingUp = 1,
        MovingDown = 2,
        Approaching = 3,
        Withdrawing = 4,
        Parking = 5,
        Adjusting = 6,
    };

    CTipApproach(DWORD kind, const CStringValue& name);
    ~CTipApproach() override;

    CTipApproach(const CTipApproach&) = delete;
    CTipApproach& operator=(const CTipApproach&) = delete;

    void SetFactory(CFxBlockFactory* factory) override;

    // The text of a status code; "Unknown Message." for any other code.
    static const char* StatusText(int code);

    int GetState() const { return m_state; }
    int GetPendingState() const { return m_pendingState; }
    BOOL IsDeviceMoving() const { return m_deviceMoving; }

protected:
    BOOL Connect() override;
    BOOL Disconnect() override;
    void SetDefaults() override;
    void SetParameter(int id, const CFxValue& value) override;
    void GetParameter(CFxValue& out, int id) override;
    int ExecuteCommand(int commandId) override;
    void ParameterUnit(CString& out, int id, int component) override;
    const CFxTableEntry* NameTable(int which) override;

private:
    struct SStepper
    {
        int size = 0;
        int periode = 0;
        int direction = 0;
        BYTE slope = 0;
    };
    enum : UINT
    {
        StepperSize = 1u << 0,
        StepperPeriode = 1u << 1,
        StepperDirection = 1u << 2,
        StepperSlope = 1u << 3,
        StepperAll = 0xFu,
    };

    void NormalizeParameters();
    void NotifyChangedParameters();
    void Flag(int id) { m_changed |= 1u << id; }
    void PrepareStepper(double speed, double period, int direction);
    void PrepareAutoStepper(int direction) { PrepareStepper(m_approachSpeed, m_autoPeriode, direction); }
    void PrepareManualStepper(int direction) { PrepareStepper(m_manualSpeed, m_movePeriode, direction); }
    void PushStepperSettings();

    void GoToState(int state);
    void StartApproach();
    void StartAdjusting(int nextState);
    void StartWithdraw();
    void StartPark();
    void StartMoveUp();
    void StartMoveDown();
    void StopScanIfAutomatic();
    void StopMoving();
    void AbortOrRequest(int pending);

    void Status(int code) { Notify(NotifyStatus, code); }
    void WriteAttribute(BYTE code, LONG value);
    void SendCommand(BYTE code, const CString& text);
    CFxBlock* FindPeer(DWORD kind) const;

    void OnDeviceEvent(CEventInfo* info);
    void OnValueReply(CEventInfo* info);
    void OnApproachDoneReply(CEventInfo* info);
    void OnStepCountReply(CEventInfo* info);
    void OnParkedReply(CEventInfo* info);
    void OnAcknowledgeRequest(CEventInfo* info);
    void OnSystemParameterChanged(CEventInfo* info);
    void OnFeedbackNotice(CEventInfo* info);
    void OnCalibrationStarted(CEventInfo* info);
    void OnCalibrationEnd(CEventInfo* info);
    void OnCalibrationDone(CEventInfo* info);
    void OnCalibrationFailed(CEventInfo* info);
    void ForgetFeedback();

    CDeviceLink* m_device = nullptr;
    CFxBlock* m_system = nullptr;
    CFxBlock* m_feedback = nullptr;
    CEventSubscription m_systemSubscription;
    CEventSubscription m_feedbackSubscription;
    CEventSubscription m_calibrationEvents[4];   // FeedbackControl's calibration events 3 to 6
    BOOL m_subscribed = FALSE;

    long m_approachSteps = 0;
    long m_withdrawSteps = 0;
    double m_autoPeriode = 0.0;
    double m_movePeriode = 0.0;
    long m_slope = 0;
    long m_autoStartStop = 0;
    long m_autoReloadParameter = 0;
    long m_autoReloadWorkspace = 0;
    double m_approachSpeed = 0.0;
    double m_manualSpeed = 0.0;
    UINT m_changed = 0;

    SStepper m_stepper;
    UINT m_stepperChanged = 0;

    int m_state = Idle;
    int m_pendingState = Idle;
    BOOL m_approachDone = FALSE;
    BOOL m_reasonValid = FALSE;
    BYTE m_reason = 0;
    BOOL m_parked = FALSE;
    BOOL m_adjustmentFailed = FALSE;
    BOOL m_deviceMoving = FALSE;
    BOOL m_stopRequested = FALSE;
    LONG m_headType = 1;
};
