// CSpectroscopy: the block (kind 0x10106) that records spectroscopy curves. At one point, or at
// the points of a straight path, it ramps one output of the electronics (the Z axis or the tip
// potential) and records up to eight inputs against it, forward and backward, averaged ramp by
// ramp into its "ForwardSpec"/"BackwardSpec" data set.
//
// Its sources are split by concern: Spectroscopy.cpp (parameters, their device values, signals,
// peers and the data set's shape) and SpectroscopySequence.cpp (commands, the point-by-point
// sequence, the spectrum replies, capture and the "Spec" infos). Peers are kept as the pointers
// the block subscribed to and forgotten when they report their end.
#pragma once

#include "comm/DeviceCodeTable.h"
#include "control/FxBlock.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "control/SpectroscopyParams.h"
#include "core/Vector3.h"
#include "platform/Messages.h"

#include <initializer_list>
#include <memory>
#include <vector>

class CDataBuffer;
class CDataSet;
class CDeviceLink;
class CTipScan;

// The parameter ids come with CSpectroscopyParams (control/SpectroscopyParams.h).
class CSpectroscopy : public CFxFactoryBlock, public CSpectroscopyParams
{
public:
    enum : int
    {
        CmdStartSpectroscopy = 1,
        CmdInitSpectroscopy = 2,
        CmdGotoNextPoint = 3,
        CmdStartModulation = 4,
        CmdStopModulation = 5,
        CmdStopSpectroscopy = 6,
        CmdCaptureDataSet = 7,
        CmdAbortCapturing = 8,
    };

    enum : int
    {
        EventSpectroscopyStarted = 1,
        EventSpectroscopyAborted = 2,
        EventSpectroscopyFinished = 3,
        EventMovingToPoint = 4,
        EventPointReached = 5,
        EventPointAborted = 6,
        EventPointFinished = 7,
        EventSpecLineStarted = 8,
        EventSpecLineAborted = 9,
        EventSpecLineFinished = 10,
        EventCaptureStarted = 11,
        EventCaptureAborted = 12,
        EventCaptureFinished = 13,
    };

    // Run states.
    enum : int
    {
        RunIdle = 0,
        RunMoving = 1,
        RunRamping = 2,
    };

    // Device codes.
    static constexpr BYTE kCodeDoMoveTo = DeviceCode::kDoMoveTo;
    static constexpr BYTE kCodeDoSpecLine = DeviceCode::kDoSpecLine;
    static constexpr BYTE kCodeStepPerSample = DeviceCode::kSpecStepPerSample;
    static constexpr BYTE kCodeStart = DeviceCode::kSpecStart;
    static constexpr BYTE kCodeOutput = DeviceCode::kSpecOutput;
    static constexpr BYTE kCodeTimePerStep = DeviceCode::kSpecTimePerStep;
    static constexpr BYTE kCodeSamples = DeviceCode::kSpecSamples;
    static constexpr BYTE kCodeSampleMask = DeviceCode::kSpecSampleMask;
    static constexpr BYTE kCodeCh0Offset = DeviceCode::kSpecCh0Offset;
    static constexpr BYTE kCodeCh0Gain = DeviceCode::kSpecCh0Gain;
    static constexpr BYTE kCodeRelativeMode = DeviceCode::kSpecRelativeMode;
    static constexpr BYTE kReplySpectrum = 'S';
    static constexpr BYTE kReplyStatus = '?';

    // The values the electronics get.
    struct SDeviceSettings
    {
        int output = 0;
        int stepPerSample = 0;
        int timePerStep = 0;
        int samples = 0;
        int sampleMask = 0;
        int relativeMode = 0;
        int start = 0;
        int ch2Gain = 0;
        int ch0Gain = 0;
        int ch0Offset = 0;
    };
    // One bit per field of SDeviceSettings, in field order.
    enum : UINT
    {
        kAttrOutput = 1u << 0,
        kAttrStepPerSample = 1u << 1,
        kAttrTimePerStep = 1u << 2,
        kAttrSamples = 1u << 3,
        kAttrSampleMask = 1u << 4,
        kAttrRelativeMode = 1u << 5,
        kAttrStart = 1u << 6,
        kAttrCh2Gain = 1u << 7,
        kAttrCh0Gain = 1u << 8,
        kAttrCh0Offset = 1u << 9,
        kAttrAll = (1u << 10) - 1,
    };

    CSpectroscopy(DWORD kind, const CStringValue& name);
    ~CSpectroscopy() override;

    CSpectroscopy(const CSpectroscopy&) = delete;
    CSpectroscopy& operator=(const CSpectroscopy&) = delete;

    // Makes the data set, sets the defaults and creates the Spectroscopy panel.
    void SetFactory(CFxBlockFactory* factory) override;

    CDataSet* GetDataSet() const { return m_dataSet.get(); }
    const SDeviceSettings& GetDeviceSettings() const { return m_device; }
    int GetRunState() const { return m_runState; }
    int GetPointIndex() const { return m_pointIndex; }
    int GetMicrosecondsPerByte() const { return m_microsecondsPerByte; }
    double GetStartFraction() const { return m_startFraction; }
    double GetEndFraction() const { return m_endFraction; }

    // "SampleMask" from the head type, the operating mode, TipScan's mask and the external
    // channel-2 input.
    void DeriveSampleMask();

protected:
    BOOL Connect() override;
    BOOL Disconnect() override;
    void SetDefaults() override;
    void SetParameter(int id, const CFxValue& value) override;
    void ParametersLoaded() override { ApplyParameters(); }
    void GetParameter(CFxValue& out, int id) override;
    int ExecuteCommand(int commandId) override;
    void ParameterUnit(CString& out, int id, int component) override;
    const CFxTableEntry* NameTable(int which) override;

private:
    // Parameters and device values (Spectroscopy.cpp).
    void ApplyParameters();
    void NormalizeParameters();
    void ComputeDeviceSettings();
    void ReadBackDeviceSettings();
    void PushDeviceSettings();
    void ApplyParameterChanges();
    void Flag(int id);
    bool Flagged(int id) const;
    bool AnyFlagged(std::initializer_list<int> ids) const;
    void SetAttribute(int& field, int value, UINT bit);
    void UpdateMicrosecondsPerByte();
    void UpdateCh0Range();
    void UpdateCh2Range();
    // The output ramped for the present type: Z for 0, the tip potential for 1, else NULL.
    const CSignal* ModulatedSignal() const;
    const CSignal& Output(int index) const { return m_outputs[index]; }
    const CSignal* InputCopy(int id) const;
    double InputFraction(int id, double value) const;
    double InputValue(int id, double fraction) const;
    LONG PeerLong(CFxBlock* peer, int id) const;

    // The data set's shape (Spectroscopy.cpp).
    std::vector<int> SpecChannels() const;
    void CreateFrameBuffer(int channel, int frame);
    void SetPointsDimension(CDataBuffer* buffer) const;
    void SetValueDimension(CDataBuffer* buffer, int frame) const;
    std::vector<double>& Accumulator(bool forward, int input);

    // Peers, signals and the link (Spectroscopy.cpp).
    void OnApplicationEvent(CEventInfo* info);
    void OnSystemParameterChanged(CEventInfo* info);
    void OnScanParameterChanged(CEventInfo* info);
    void OnCalibrationChanged(CEventInfo* info);
    void OnOutputSignalChanged(CEventInfo* info);
    void OnInputSignalChanged(CEventInfo* info);
    void OnModulatedSignalChanged(const CSignal& signal);
    void RemoveCalibrationListeners();

    // Sequence and data (SpectroscopySequence.cpp).
    void OnDeviceEvent(CEventInfo* info);
    void OnRampEnd();
    void OnMoveEnd();
    void OnSpectrumReply(CEventInfo* info);
    void OnStatusReply(CEventInfo* info);
    void MoveToPoint(const CVector3& position);
    void StartModulation();
    void CaptureDataSet();
    void WriteSpecInfo();
    void DropPendingCapture();

    CDeviceLink* m_link = nullptr;
    CFxBlock* m_system = nullptr;   // MeassureSystem
    CTipScan* m_scan = nullptr;
    CScanHeadCalibration* m_calibration = nullptr;
    CEventSubscription m_appSubscription;
    CEventSubscription m_systemSubscription;
    CEventSubscription m_scanSubscription;
    CCalibrationSubscriptions m_calibrationSubscriptions;
    BOOL m_peersAdded = FALSE;

    // Parameters.
    CVector3 m_posFrom;
    CVector3 m_posTo;
    long m_specPoints = 1;
    long m_outputType = 1;
    long m_averages = 1;
    double m_modTime = 1.0;
    double m_modFrom = 0.0;
    double m_modTo = 0.0;
    long m_modRelValue = 0;
    long m_samples = 128;
    long m_sampleMask = 1;
    long m_ch2Gain = 0;
    long m_ch0Gain = 0;
    double m_ch0Offset = 0.0;
    long m_abortMode = 0;

    double m_pairs[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // per output type: "ModFrom", "ModTo"
    double m_startFraction = 0.0;
    double m_endFraction = 0.0;
    double m_ch0OffsetFraction = 0.0;
    SDeviceSettings m_device;
    UINT m_paramFlags = 0;  // one bit per parameter row, in row order
    UINT m_attrFlags = 0;

    // Sequence.
    int m_runState = RunIdle;
    int m_pointIndex = 0;
    int m_pointsRemaining = 0;
    int m_averagesRemaining = 0;
    int m_rampsDone = 0;  // ramps finished at the present point: the weight of what is stored
    CVector3 m_pathStep;
    CVector3 m_position;
    CVector3 m_home;
    int m_rampsAborted = 0;
    int m_pointsAborted = 0;
    BOOL m_continue = FALSE;
    BOOL m_capturePending = FALSE;
    BOOL m_rampAborted = FALSE;
    BOOL m_movingHome = FALSE;   // the move out goes home, not to a path point

    std::unique_ptr<CDataSet> m_dataSet;
    std::vector<double> m_forward[8];   // empty where the input is not recorded
    std::vector<double> m_backward[8];

    CSignal m_outputs[4];   // X, Y, Z and the tip potential (output ids 0, 1, 2, 4)
    std::vector<std::unique_ptr<CSignal>> m_inputs;   // by signal id
    int m_microsecondsPerByte = 270;
    double m_scanCorrRotX = 0.0;
    double m_scanCorrRotY = 0.0;
    LONG m_spmMode = 0;
};
