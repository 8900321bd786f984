// CMeassureSystem: the block that brings the instrument up and owns what is system-wide. It binds
// the shared device link, selects and opens the transport, identifies the electronics (serial
// number and head type), loads the head's calibration, its own defaults and the default
// parameter file, releases the network's system-loading flag and reports the system ready. It
// sends the firmware when the electronics ask for it (falling back to the simulator when that
// fails), holds the default signal set, the operating-mode rules, the channel mask with its input
// mapping, the outputs, the video light and the converter read-out, writes the "Global" info of
// data sets and runs the system dialogs.
//
// Its sources are split by concern: MeassureSystem.cpp (start-up, identification, replies),
// MeassureSystemOutputs.cpp (parameters and the update cycle), MeassureSystemSignals.cpp
// (default signals, modes, mapping, system info), MeassureSystemFirmware.cpp (download) and
// MeassureSystemDialogs.cpp.
#pragma once

#include "control/FirmwareFile.h"
#include "control/FxBlock.h"
#include "control/Signal.h"
#include "core/TimerWnd.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <string>

class CDataSet;
class CDeviceLink;
class CScanHeadCalibration;

class CMeassureSystem : public CFxFactoryBlock
{
public:
    // Parameter ids.
    enum : int
    {
        ParamAOut0 = 1,
        ParamAOut1 = 2,
        ParamDOut0 = 3,
        ParamDOut1 = 4,
        ParamDOut2 = 5,
        ParamHeadType = 6,
        ParamTargetVersion = 7,
        ParamTargetRelease = 8,
        ParamTargetRevision = 9,
        ParamTargetSerialNr = 10,
        ParamWorkMode = 11,
        ParamApprLimitStat = 12,
        ParamSensorStat = 13,
        ParamVideoSource = 14,
        ParamSPMMode = 15,
        ParamVideoTopLight = 16,
        ParamVideoSideLight = 17,
        ParamEnableAIn2 = 18,
    };

    // Head types, the values of ParamHeadType as the electronics report them.
    enum : LONG
    {
        HeadTypeNone = 0,
        HeadTypeUnknown = 1,   // what the mode rules make of a type they do not know
        HeadTypeRStm = 2,
        HeadTypeAfm = 4,
        HeadTypeDfm6 = 6,
        HeadTypeDfm7 = 7,
        HeadTypeRAfm = 9,
    };

    // Operating modes, the values of ParamSPMMode.
    enum : LONG
    {
        ModeUserDefined = 0,
        ModeStm = 1,            // no name: the mode the rules give the R-STM head
        ModeStatic = 2,
        ModeDynamic = 3,
        ModePhaseContrast = 4,
        ModeForceModulation = 5,
        ModeConstPhase = 6,
    };

    // Commands.
    enum : int
    {
        CmdReadApproachStatus = 1,
        CmdReadSensorStatus = 2,
    };

    // Notifications beyond the block's 1001 to 1004, each sent by the block itself.
    static constexpr CNotice<1006> NotifySystemLoading{};
    static constexpr CNotice<1007> NotifySystemReady{};
    static constexpr CNotice<1008> NotifyFirmwareBegin{};
    static constexpr CNotice<1009, int> NotifyFirmwareProgress{};                 // the percentage
    static constexpr CNotice<1010> NotifyFirmwareEnd{};
    static constexpr CNotice<1011, CAddressOf<int>> NotifyTransportSelected{};    // the transport kind
    static constexpr CNotice<1012, int> NotifyConverterRead{};                    // the converter index
    static constexpr CNotice<1013, CAddressOf<int>> NotifyHardwareError{};        // the reported code
    static constexpr CNotice<1014, CAddressOf<int>> NotifyHeadTypeRefused{};      // the previous head type
    static constexpr CNotice<1015, CAddressOf<CString>> NotifyCalibrationError{}; // the text

    // Registry section of the calibration files, the file used when none is registered, and
    // the path after a failed load.
    static constexpr const char* kCalibrationsSection = "Calibrations";
    static constexpr const char* kDefaultCalibration = "uncal.tqh";
    static constexpr const char* kUnknownPath = "unknown";

    static constexpr UINT kIdentifyDelayMs = 800;
    static constexpr int kFirmwareLineTimeoutMs = 500;
    static constexpr int kFirmwareLineMax = 99;
    static constexpr int kConverterCount = 8;

    // Transport kind 0, head type 0, the default signal set, listeners on output signals 4 and
    // 5 and input signal 0; the firmware file is the application's.
    CMeassureSystem(DWORD kind, const CStringValue& name);
    ~CMeassureSystem() override;

    CMeassureSystem(const CMeassureSystem&) = delete;
    CMeassureSystem& operator=(const CMeassureSystem&) = delete;

    // Writes 88 "AuxOutSelect" = select and 89 "AuxOutValue" = value at once, also while the
    // system loads; nothing without a link.
    virtual void SetAuxOutput(LONG select, LONG value);
    // Queues command 110 "ReadCPUADCs" with the mask in decimal; nothing without a link.
    virtual void ReadCpuAdcs(BYTE mask);
    // Converter 0 to 7 in volts as last read; 0.0 for any other index.
    virtual double GetAdcValue(int index) const;
    // Stores the transport kind and selects it on the link (close mode 0); FALSE without one.
    virtual BOOL SetSimulation(int transportKind);
    // 0 simulator, 1 serial line.
    virtual int GetSimulation() const { return m_transportKind; }
    // Never NULL.
    virtual CScanHeadCalibration* GetCalibration() const { return m_calibration.get(); }
    // "" before the first load, the opened path after a successful one, "unknown" after a
    // failed one.
    virtual CString GetCalibrationFile() const { return m_calibrationFile; }
    // The system type name of the current head type.
    virtual CString GetSystemName() const;
    // The file registered under "Calibrations" / system type name (default "uncal.tqh"; a name
    // without folder is looked up in the per-user data folder, then in the application
    // directory); on failure the path reads "unknown" and 1015 carries the reason.
    virtual void LoadCalibration();
    // The "Global" group: ScanHead, OpMode (heads 6 and 7), Mapping. Nothing for NULL.
    virtual void WriteGlobalInfo(CDataSet* set);
    // The system dialogs; each returns the dialog's result, -1 when it cannot run.
    virtual int EditCalibration();
    virtual int ShowOperatingModeDialog();
    virtual int ShowSensorDialog();
    virtual int ShowDiagnosisDialog();
    virtual int ConfigurePort();
    // Writes the calibration into the file; FALSE when it could not, with why in cause (where
    // given). Shared by the block and the windows that save calibrations, as is the warning of
    // a calibration file that could not be written, with the cause after it where one is known.
    static BOOL SaveCalibration(CScanHeadCalibration& calibration, const CString& path, CString* cause = nullptr);
    static void ShowSaveError(const CString& path, const CString& cause = CString());

    // The firmware file sent on the electronics' request; tests point it elsewhere.
    const CString& GetFirmwarePath() const { return m_firmwarePath; }
    void SetFirmwarePath(const CString& path) { m_firmwarePath = path; }
    BOOL IsDownloading() const { return m_firmware != nullptr; }
    CDeviceLink* GetDevice() const { return m_device; }

    // A calibration path as the block opens it: a name without folder is looked up in the
    // per-user data folder, then in the application directory; forSaving gives the per-user
    // path of such a name (its folder made), where the block saves it.
    static CString ResolveCalibrationPath(const CString& path, BOOL forSaving);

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
    // Device values, in the order they are written.
    enum : int
    {
        DevDOut0 = 0,
        DevDOut1,
        DevDOut2,
        DevAOut0,
        DevAOut1,
        DevWorkMode,
        DevChannelMask,
        DevVideoSource,
        DevLight,
        DevCount,
    };

    // Start-up and replies (MeassureSystem.cpp).
    static bool IsExistingFile(const CString& path);
    // The bytes of a reply's payload, exactly as many as its length says.
    static std::string PayloadOf(const CEventInfo* info);
    BOOL IsSystemLoading() const;
    void SetSystemLoading(BOOL loading);
    void QueueIdentification();
    void OnHeadType(LONG headType);
    void OnDeviceEvent(CEventInfo* info);
    void OnValueReply(CEventInfo* info);
    void OnHardwareReply(CEventInfo* info);
    void OnAdcReply(CEventInfo* info);
    void OnIdentifyTimer(CTimerWnd* timer);
    void Trace(const CString& text, UINT traceClass) const;

    // The update cycle (MeassureSystemOutputs.cpp).
    void RunUpdateCycle();
    void ClampParameters();
    void BuildDeviceValues();
    void ApplyDeviceValues();
    void PushDeviceValues();
    void NotifyChangedParameters();
    void MarkChanged(int id) { m_changed |= 1u << id; }
    LONG DeviceValueOf(int device) const;
    void WriteDeviceValue(int device);

    // Signals and modes (MeassureSystemSignals.cpp).
    void CreateDefaultSignals();
    void ApplyModeRules();
    LONG ChannelMask() const;
    void ApplyInputMapping();
    LONG FeedbackParameter(int id) const;
    double FeedbackSetPoint() const;
    void OnOutputSignalChanged(CEventInfo* info);
    void OnInputSignalChanged(CEventInfo* info);
    void AddSignalListeners();
    void RemoveSignalListeners();

    // Firmware (MeassureSystemFirmware.cpp).
    void OnFirmwareRequest(CEventInfo* info);
    void SendNextFirmwareLine();
    void FailFirmware(const CString& message);
    void FallBackToSimulator();

    // Dialogs (MeassureSystemDialogs.cpp).
    void ClearSpringConstOverride() const;

    CDeviceLink* m_device = nullptr;  // not owned

    // Parameters.
    double m_aout0 = 0.0;
    double m_aout1 = 0.0;
    LONG m_dout[3] = {0, 0, 0};
    LONG m_headType = 0;
    LONG m_targetSerialNr = -1;
    LONG m_workMode = 0;
    LONG m_apprLimitStat = 0;
    LONG m_sensorStat = 0;
    LONG m_videoSource = 0;
    LONG m_spmMode = 0;
    double m_videoTopLight = 100.0;
    double m_videoSideLight = 100.0;
    LONG m_enableAIn2 = 0;
    double m_aout0Fraction = 0.1;
    double m_aout1Fraction = 0.0;
    DWORD m_changed = 0;  // bit per parameter id

    LONG m_deviceValues[DevCount] = {};
    DWORD m_dirty = 0;    // bit per device value

    double m_converters[kConverterCount] = {};

    std::unique_ptr<CFirmwareFile> m_firmware;
    int m_transportKind = 0;
    std::unique_ptr<CScanHeadCalibration> m_calibration;
    CEventSubscription m_outputSubscription;  // outputs 4 and 5 of the calibration
    CEventSubscription m_inputSubscription;   // its input 0
    CString m_calibrationFile;
    CSignal m_output4;
    CSignal m_output5;
    CSignal m_input0;
    CTimerWnd m_identifyTimer;
    CString m_firmwarePath;
};
