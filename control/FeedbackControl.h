// CFeedbackControl: the block (kind 0x10104) that sets up the electronics' feedback loop: gains,
// the set point of the operating mode, the loop mode and, for the dynamic modes, operating
// frequency, drive amplitude and reference phase. It keeps its parameters in physical units and
// turns them into the electronics' thirteen device values in one update cycle (clamp, build,
// apply, push, notify), regulates the drive towards the wanted oscillation amplitude, runs the
// sensor and phase calibrations and the automatic search of the operating frequency by a coarse
// and a fine frequency sweep, keeps the "Frequency sweep" data set and opens Bode plots of it.
//
// Peers are reached through the network only: MeassureSystem (head type, operating mode,
// "AOut0", its calibration and signals) and TipApproach; the block keeps the pointers it
// subscribed to and forgets each when it reports its end.
#pragma once

#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"

#include <array>

class CDataBuffer;
class CDataSet;
class CDeviceLink;
class CDocumentView;
struct CFrqCalState;

class CFeedbackControl : public CFxFactoryBlock
{
public:
    enum : int
    {
        ParamIGain = 1,
        ParamPGain = 2,
        ParamSetPoint = 3,
        ParamSetPointForce = 4,
        ParamSetPointDC = 5,
        ParamSetPointAmp = 6,
        ParamSetPointPhase = 7,
        ParamFeedbackMode = 8,
        ParamRefFrq = 9,
        ParamRefAmplitude = 10,
        ParamRefPhase = 11,
        ParamSweepStartFrq = 12,
        ParamSweepEndFrq = 13,
        ParamSweepStepFrq = 14,
        ParamFrqPeakReduce = 15,
        ParamFrqPeakUpperSide = 16,
        ParamAutoCalFrqPeak = 17,
        ParamAutoCalPhase = 18,
        ParamSweepData = 19,
        ParamDynamicAmp = 20,
        ParamCalRefPlotGraph = 21,
        ParamForceModFrq = 22,
        ParamForceModAmp = 23,
        ParamForceModCh2Signal = 24,
    };

    // Commands.
    enum : int
    {
        CmdRunFeedbackloop = 1,
        CmdStopFeedbackloop = 2,
        CmdClearAndStopFeedbackloop = 3,
        CmdCalibrateSensor = 4,
        CmdMeasureBodePlot = 5,
        CmdShowBodePlot = 6,
        CmdStartCalRefFrq = 7,
        CmdStartCalRefFrqFine = 8,
        CmdAbortCalRefFrq = 9,
        CmdStartCalRefPhase = 10,
    };

    enum : int
    {
        EventFeedbackStarted = 1,
        EventFeedbackStopped = 2,
        EventStartOfCalibrating = 3,
        EventCalibratingFailed = 4,
        EventCalibratingDone = 5,
        EventEndOfCalibrating = 6,
        EventStartOfFrqSweep = 7,
        EventEndOfFrqSweep = 8,
        EventFrqSweepAborted = 9,
        EventCalRefFrqStart = 10,
        EventCalRefFrqCoarseStart = 11,
        EventCalRefFrqFineStart = 12,
        EventCalRefFrqAborted = 13,
        EventCalRefFrqCurFrq = 14,
        EventCalRefFrqPeakFound = 15,
        EventCalRefFrqPeakNotFound = 16,
        EventCalRefFrqEnd = 17,
        EventCalRefPhaseStart = 18,
        EventCalRefPhaseEnd = 19,
    };

    // The thirteen device values, in the order they are declared and flagged.
    enum : int
    {
        DevIGain,
        DevPGain,
        DevSetPoint,
        DevHold,
        DevZero,
        DevPolMask,
        DevInputCorr,
        DevRefFrq,
        DevDriveAmp,
        DevRefPhase,
        DevSweepStart,
        DevSweepStep,
        DevSweepCount,
        DevCount
    };

    // Amplitude regulation states.
    enum : int
    {
        RegulationNone = 0,
        Regulating = 1,
        RegulationFinishing = 2,
    };

    // How the block finds MeassureSystem's calibration; the program's finder asks the
    // MeassureSystem block itself. Tests with a stand-in MeassureSystem install their own.
    using CalibrationFinder = CScanHeadCalibration* (*)(CFxBlock* system);
    static void SetCalibrationFinder(CalibrationFinder finder);

    CFeedbackControl(DWORD kind, const CStringValue& name);
    ~CFeedbackControl() override;

    CFeedbackControl(const CFeedbackControl&) = delete;
    CFeedbackControl& operator=(const CFeedbackControl&) = delete;

    // Defaults, the sweep data set with its one channel, then the Feedback panel.
    void SetFactory(CFxBlockFactory* factory) override;

    // The DFM modes dialog, run modally over the main window; its result.
    virtual int ShowModesDialog();
    virtual CFrqCalState* GetFrqCalibration();
    // The oscillation amplitude last measured, in the unit of input signal 4; 0.0 before the
    // first measurement.
    virtual double GetAmplitude();

    // The "Feedback" info group of a scan or curve; nothing for NULL or without a network.
    void WriteFeedbackInfo(CDataSet* dataSet);
    // Opens the sweep data set in a new document; its view, or NULL.
    CDocumentView* ShowBodePlot();

    // The peak and the flank of line `line` of a sweep buffer (signed 8-bit samples).
    BOOL FindPeak(CDataBuffer* buffer, int line, WORD* index, double* frequency, double* amplitude);
    // index is the start point on entry and the flank on return.
    BOOL FindFlank(CDataBuffer* buffer, int line, WORD* index, double* frequency, double* amplitude);

    CDataSet* GetSweepData() const { return m_sweepData; }
    CDeviceLink* GetDevice() const { return m_device; }
    int GetDeviceValue(int which) const { return m_dev[static_cast<size_t>(which)]; }
    int GetRegulationState() const { return m_regState; }
    int GetRegulationCounter() const { return m_regCounter; }
    int GetSensorAmplitude() const { return m_sensorAmp; }
    BOOL IsSensorAmplitudeValid() const { return m_sensorAmpValid; }
    BOOL IsSweepRunning() const { return m_sweepRunning; }
    BOOL IsSensorCalibrating() const { return m_sensorCalibrating; }
    BOOL IsFrqCalibrationPending() const { return m_frqCalPending; }
    BOOL IsSensorFailed() const { return m_sensorFailed; }
    BOOL IsSensorDone() const { return m_sensorDone; }
    int GetSensorFailure() const { return m_sensorFailure; }
    int GetHeadType() const { return m_headType; }
    int GetOperatingMode() const { return m_mode; }
    double GetDriveFraction() const { return m_driveFrac; }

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
    // Update cycle (FeedbackControlCycle.cpp).
    void RunUpdateCycle();
    void ComputeSetPointFractions();
    void ComputeSetPointValues();
    void ClampParameters();
    void BuildDeviceValues();
    void ApplyDeviceValues();
    void PushDeviceValues();
    void NotifyChangedParameters();
    void SetAllModified(BOOL modified);
    void SetAllDirty(BOOL dirty);
    void OnValueReply(CEventInfo* info);

    // Frequency calibration (FeedbackControlCalibration.cpp).
    void StepFrqCal(int input);
    void EnterState(int state);
    void AnalyseSweep();
    void PrepareSweepJobs();

    // Sweep data (FeedbackControlSweep.cpp).
    void ConfigureSweepData();
    void OnSweepBlock(CEventInfo* info);
    // A Bode plot whose document starts unmodified (the calibration opened it, not the user).
    void ShowCalibrationPlot();

    // The block (FeedbackControl.cpp).
    void StartSensorCalibration();
    void StartPhaseCalibration();
    void OnDeviceEvent(CEventInfo* info);
    void OnSensorFailedReply(CEventInfo* info);
    void OnSensorDoneReply(CEventInfo* info);
    void OnCalRefFrqEvent(CEventInfo* info);
    void OnInputSignalEvent(CEventInfo* info);
    void OnOutputSignalEvent(CEventInfo* info);
    void OnCalibrationEvent(CEventInfo* info);
    void OnSystemParameterChanged(CEventInfo* info);
    void OnApproachEvent(CEventInfo* info);
    void ReadCalibrationModes();
    void SendCalibrateSensor();
    BOOL IsNetReady() const;
    BOOL IsDynamicMode() const
    {
        return m_mode == CMeassureSystem::ModeDynamic || m_mode == CMeassureSystem::ModePhaseContrast ||
               m_mode == CMeassureSystem::ModeConstPhase;
    }
    void SetSystemMode(long mode);
    long SystemLong(int id);
    void Trace(const char* text);

    // Helpers of the conversions.
    const CSignal& DcSignal() const
    {
        return (m_headType == CMeassureSystem::HeadTypeDfm6 || m_headType == CMeassureSystem::HeadTypeDfm7) ? m_in3 : m_in0;
    }
    BOOL HasForceConversion() const;
    double& ModeSetPoint();
    double& ModeFraction();
    int ModeSetPointId() const;
    void Modify(int id) { m_modified |= (1u << id); }
    BOOL IsModified(int id) const { return (m_modified >> id) & 1u; }
    void MakeDirty(int which) { m_dirty |= (1u << which); }
    BOOL IsDirty(int which) const { return (m_dirty >> which) & 1u; }

    CFrqCalState* m_frqCal = nullptr;  // owned
    CDeviceLink* m_device = nullptr;
    CFxBlock* m_system = nullptr;
    CScanHeadCalibration* m_calibration = nullptr;
    CFxBlock* m_approach = nullptr;
    CEventSubscription m_systemSubscription;
    CEventSubscription m_approachSubscription;
    CCalibrationSubscriptions m_calibrationSubscriptions;

    // Parameters.
    LONG m_iGain = 8;
    LONG m_pGain = 10;
    double m_setPoint = 1.0;
    double m_spForce = 20.0;
    double m_spDC = 1.0;
    double m_spAmp = 50.0;
    double m_spPhase = 1.0;
    LONG m_feedbackMode = 1;
    double m_refFrq = 170000.0;
    double m_refAmplitude = 0.0;
    double m_refPhase = 90.0;
    double m_sweepStart = 130000.0;
    double m_sweepEnd = 210000.0;
    double m_sweepStep = 100.0;
    double m_peakReduce = 20.0;
    LONG m_peakUpperSide = TRUE;
    LONG m_autoCalFrqPeak = TRUE;
    LONG m_autoCalPhase = TRUE;
    CDataSet* m_sweepData = nullptr;  // owned; id 19
    double m_dynamicAmp = 0.0;
    LONG m_calRefPlotGraph = FALSE;
    double m_forceModFrq = 50000.0;
    double m_forceModAmp = 0.0;
    LONG m_forceModCh2Signal = 0;

    // Working values.
    double m_activeFrac = 0.0;
    double m_fracForce = 0.0;
    double m_fracDC = 0.0;
    double m_fracAmp = 0.0;
    double m_fracPhase = 0.0;
    double m_driveFrac = 0.05;
    double m_dynamicAmpFrac = 0.2;
    double m_forceModAmpFrac = 0.1;

    std::array<int, DevCount> m_dev = {};
    DWORD m_modified = 0;  // bit = parameter id
    DWORD m_dirty = 0;     // bit = device value

    CSignal m_in0, m_in2, m_in3, m_in4, m_in5, m_out4, m_out8;
    int m_ctrlInPol = 0;
    int m_zAxisPol = 0;
    int m_ch0Corr = 0;
    int m_setPointCheck = 0;
    int m_headType = 1;
    int m_mode = 0;
    double m_defaultDynRefAmp = 0.05;
    double m_defaultForceModRefAmp = 1.0;

    int m_sensorAmp = 3000;
    int m_regState = RegulationNone;
    short m_regCounter = 0;
    BOOL m_sensorAmpValid = FALSE;
    BOOL m_sweepRunning = FALSE;
    BOOL m_showPlotOnData = FALSE;
    BOOL m_sensorCalibrating = FALSE;
    BOOL m_frqCalPending = TRUE;
    BOOL m_sensorFailed = FALSE;
    BOOL m_sensorDone = FALSE;
    int m_sensorFailure = 0;
    BOOL m_approachListening = FALSE;
};
