// CTipScan: the block (kind 0x10102) that scans images. Its parameters describe the scan field,
// the speed, the points and lines, the recorded channels and their gains, the automatic Z offset,
// the frame order and the over-scan. It turns them into the device values that move the tip
// (CScanGeometry), sends them, starts and chains frames, stores the arriving scan lines in the
// rows of its own data set (correcting the topography for the scan-head bow and the Z offset),
// keeps the "Scan" infos and copies the data set into a new document on request.
//
// Its sources are split by concern: TipScan.cpp (parameters, commands, peers, update cycle),
// TipScanLines.cpp (scan lines and frame sequencing) and TipScanData.cpp (data set, capture and
// infos). Peers are reached through the network; the block keeps the pointers it subscribed to
// and forgets each when it reports its end.
#pragma once

#include "comm/DeviceCodeTable.h"
#include "control/FxBlock.h"
#include "control/ScanGeometry.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "control/TipScanParams.h"
#include "platform/Messages.h"

#include <functional>
#include <memory>
#include <vector>

class CDataSet;
class CDeviceLink;
class CFeedbackControl;
class CMeassureSystem;
class CScanPanel;

// The parameter ids come with CTipScanParams (control/TipScanParams.h).
class CTipScan : public CFxFactoryBlock, public CTipScanParams
{
public:
    enum : int
    {
        CmdStartFrameUp = 1,
        CmdStartFrameDown = 2,
        CmdStartScanning = 3,
        CmdStopScanning = 4,
        CmdFinishScanning = 5,
        CmdCaptureDataSet = 6,
        CmdAbortCapturing = 7,
    };

    enum : int
    {
        EventFrameUpStarted = 1,
        EventFrameDownStarted = 2,
        EventFrameFinished = 3,
        EventScanStarted = 4,
        EventScanFinished = 5,
        EventCaptureStarted = 6,
        EventCaptureFinished = 7,
        EventCaptureAborted = 8,
    };

    // Frame states.
    enum : int
    {
        FrameIdle = 0,
        FrameUp = 1,
        FrameDown = 2,
    };

    // Device codes.
    static constexpr BYTE kCodeDoFrame = DeviceCode::kDoFrame;
    static constexpr BYTE kCodeMoveToStart = DeviceCode::kMoveToStart;
    static constexpr BYTE kCodeInitPlane = DeviceCode::kInitPlane;
    static constexpr BYTE kReplyScanLine = 'L';
    static constexpr BYTE kReplySimulatorLine = '!';
    static constexpr BYTE kReplyZOffset = 'Z';

    CTipScan(DWORD kind, const CStringValue& name);
    ~CTipScan() override;

    CTipScan(const CTipScan&) = delete;
    CTipScan& operator=(const CTipScan&) = delete;

    // Makes the data set, sets the defaults and creates the Scan panel.
    void SetFactory(CFxBlockFactory* factory) override;

    // Runs the Scan Configuration dialog; its result.
    virtual int ShowConfigDialog();

    CDataSet* GetDataSet() const { return m_dataSet.get(); }
    int GetFrameState() const { return m_frameState; }
    const CScanGeometry& GetGeometry() const { return m_geometry; }
    int GetMicrosecondsPerByte() const { return m_geometry.microsecondsPerByte; }
    // The mean Z sample of the last forward (0) and backward (1) line.
    int GetLineMean(int direction) const { return m_lineMean[direction & 1]; }

protected:
    BOOL Connect() override;
    BOOL Disconnect() override;
    void SetDefaults() override;
    void SetParameter(int id, const CFxValue& value) override;
    void ParametersLoaded() override { RunUpdateCycle(); }
    void GetParameter(CFxValue& out, int id) override;
    int ExecuteCommand(int commandId) override;
    void ParameterUnit(CString& out, int id, int component) override;
    const CFxTableEntry* NameTable(int which) override;

private:
    // The update cycle and its pieces (TipScan.cpp).
    void RunUpdateCycle();
    CVector3 AxisFullScale() const;
    void PushDeviceValues();
    void StartFrameUp();
    void StartFrameDown();
    void StartFrame(int state, const char* direction);
    void PostFrame(const char* direction);
    void SendCommand(BYTE code, const char* text);
    void WriteAttribute(BYTE code, LONG value);
    void WriteAttribute4(BYTE code, LONG value);
    void AdaptSampleMask();
    void UpdateMicrosecondsPerByte();
    LONG PeerLong(CFxBlock* peer, int id) const;

    // Peer listeners (TipScan.cpp).
    void OnSystemParameterChanged(CEventInfo* info);
    void OnFeedbackParameterChanged(CEventInfo* info);
    void OnCalibrationEvent(CEventInfo* info);
    void OnOutputSignalEvent(CEventInfo* info);
    void OnInputSignalEvent(CEventInfo* info);
    void RemovePeerListeners();
    void RemoveCalibrationListeners();

    // Scan lines and frames (TipScanLines.cpp).
    void OnScanLineBlock(CEventInfo* info);
    void OnSimulatorLineBlock(CEventInfo* info);
    void OnZOffsetReply(CEventInfo* info);
    void OnDeviceEvent(CEventInfo* info);
    void OnFrameEnd();
    void ConvertTopography(long long line, bool forward, int stored, const std::function<int(int)>& sampleAt,
                           const std::function<void(int, signed char)>& put);
    void TrackZ(int direction);

    // Data set, capture and infos (TipScanData.cpp).
    void CreateScanBuffer(int channel, int frame);
    void UpdateErrorChannelRange();
    void UpdateZChannelRange();
    void UpdateCh2ChannelRange();
    void SetFrameRange(int frame, double range, double minimum);
    double FullRange(int id) const;
    BOOL ErrorChannelRange(double& range, double& minimum) const;
    void NotifyChangedParameters();
    void CaptureDataSet();
    void WriteScanInfos(BOOL clearAll);
    std::vector<int> ScanChannels() const;
    const CSignal* InputCopy(int id) const;
    CFeedbackControl* FeedbackPeer() const;

    CDeviceLink* m_device = nullptr;
    CMeassureSystem* m_system = nullptr;
    CFeedbackControl* m_feedback = nullptr;
    CScanHeadCalibration* m_calibration = nullptr;
    CEventSubscription m_systemSubscription;
    CEventSubscription m_feedbackSubscription;
    CCalibrationSubscriptions m_calibrationSubscriptions;

    CVector3 m_scanRotationDegrees;
    double m_overScanPercent = 15.0;
    CScanGeometry m_geometry;
    std::unique_ptr<CDataSet> m_dataSet;
    long m_scanMode = 0;

    int m_frameState = FrameIdle;
    int m_pendingFrame = 0;
    BOOL m_stopAtEnd = TRUE;
    // A Stop has aborted the running frame, which has not ended yet; a Start meanwhile waits
    // for that end and then starts a new scan.
    BOOL m_stopping = FALSE;
    BOOL m_startAfterStop = FALSE;
    LONG m_headType = 0;
    BOOL m_capturePending = FALSE;

    CSignal m_axis[3];
    std::vector<std::unique_ptr<CSignal>> m_inputs;   // by signal id; NULL where none

    LONG m_loopMode = 2;
    LONG m_workMode = 0;
    LONG m_operatingMode = 0;
    int m_lineMean[2] = {0, 0};
};
