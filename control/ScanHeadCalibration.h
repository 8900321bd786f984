// CScanHeadCalibration: what the software knows about the mounted scan head: head type and
// serial number, polarities and feedback checks, the scan fit with its coefficients and scales,
// the scan-axis rotations, the cantilever's spring constant, the approach start position, the
// default reference amplitudes, and the output and input signals keyed by signal id. It owns
// its signals; loading changes them in place, so pointers to them and listener records on them
// stay valid for the calibration's life. The ".tqh" file reader and writer live in
// ScanHeadCalibrationFile.cpp.
#pragma once

#include "control/Signal.h"
#include "core/EventSource.h"
#include "core/EventSubscription.h"
#include "core/PointerMap.h"
#include "core/StringValue.h"
#include "platform/Types.h"

#include <span>
#include <utility>
#include <vector>

class CProfileSection;

// Signal id -> owned CSignal*; iteration order reaches the calibration file.
using CSignalMap = CPointerMap;

class CScanHeadCalibration : public CEventSource
{
public:
    // Notifications, each sent by the calibration itself and carrying it.
    using CChange = CNoticeFamily<CScanHeadCalibration*>;
    static constexpr CChange kChange{};
    static constexpr int kSystemNameSet = 1001;
    static constexpr int kOutputSignalsChanged = 1002;
    static constexpr int kInputSignalsChanged = 1003;
    static constexpr int kModesChanged = 1004;            // CtrlInPol, ZAxisPol, Ch0Corr, SetPointCheck
    static constexpr int kScanRotationChanged = 1005;
    static constexpr int kLeverSpringConstChanged = 1006;
    static constexpr int kApproachStartPosChanged = 1007;
    static constexpr int kDefaultDynRefAmpChanged = 1008;
    static constexpr int kDefaultForceModRefAmpChanged = 1009;
    static constexpr int kScanScaleChanged = 1010;        // ScanScaleXY or ScanScaleZ
    static constexpr int kScanFitSelected = 1011;
    static constexpr int kScanCorrChanged = 1012;

    enum
    {
        kFitNone = 0,
        kFitPomfit = 1,
        kFitManta = 2,
    };
    static constexpr int kScanCorrCount = 15;   // ScanCorrA .. ScanCorrO

    // The ids of the default signal set; outputs and inputs are numbered apart.
    enum : int
    {
        kOutScanAxis0 = 0,
        kOutScanAxis1 = 1,
        kOutScanAxis2 = 2,
        kOutAnalogOut0 = 4,   // the signal of MeassureSystem's "AOut0"
        kOutAnalogOut1 = 5,   // "AOut1"; not in the default set
        kOutDriveAmp = 8,
        kInChannel0 = 0,      // the feedback signal
        kInChannel1 = 1,
        kInChannel2 = 2,
        kInLeverDC = 3,
        kInLeverAmp = 4,
        kInLeverPhase = 5,
        kInUserSignal = 6,
    };
    // Signal ids that the loading rules name.
    static constexpr int kFeedbackSignalId = kInChannel0;
    static constexpr int kSignalDcId = kInLeverDC;   // the lever's DC signal

    // Defaults, both maps empty, the None fit selected.
    CScanHeadCalibration();
    // Defaults, then CopyFrom the source; own signals, no listeners.
    CScanHeadCalibration(const CScanHeadCalibration& source);
    // Deletes the outputs, then the inputs (their listeners hear nothing); then the remaining
    // listeners of the calibration get event 1.
    ~CScanHeadCalibration() override;

    CScanHeadCalibration& operator=(const CScanHeadCalibration&) = delete;   // CopyFrom says what it does

    // Signals of the source are assigned onto those of the same id or added (1002 / 1003 per
    // added signal); signals only this calibration has stay. Then every value but the last
    // error, the fit selected (1011), and 1005, 1004, 1006, 1007, 1008, 1009, 1011, 1010, 1012.
    CScanHeadCalibration& CopyFrom(const CScanHeadCalibration& source);

    // Outputs. Set: assigned onto the existing signal of that id (which notifies 1001) or a copy
    // added under the id; then 1002. Update: only an existing signal, else FALSE and nothing.
    void SetOutputSignal(int id, const CSignal& signal);
    BOOL UpdateOutputSignal(int id, const CSignal& signal);
    // A copy of the output, or the default signal (id -1, full scale 1.0); returns out.
    CSignal& GetOutputSignal(CSignal& out, int id) const;
    // The map's one cursor: an iteration started inside another restarts it.
    CSignal* GetFirstOutput();
    CSignal* GetNextOutput();
    int GetOutputCount() const { return m_outputs.GetCount(); }
    // Nothing when there is no output of that id.
    void AddOutputListener(int id, const CEventListener& listener);
    void RemoveOutputListener(int id, const CEventListener& listener);
    // The outputs' and the inputs' listeners as the channels of a CEventSubscription.
    static const CEventChannel& OutputChannel();
    static const CEventChannel& InputChannel();

    // Inputs, the same with 1003.
    void SetInputSignal(int id, const CSignal& signal);
    BOOL UpdateInputSignal(int id, const CSignal& signal);
    CSignal& GetInputSignal(CSignal& out, int id) const;
    CSignal* GetFirstInput();
    CSignal* GetNextInput();
    int GetInputCount() const { return m_inputs.GetCount(); }
    void AddInputListener(int id, const CEventListener& listener);
    void RemoveInputListener(int id, const CEventListener& listener);
    // The input signal itself, or NULL.
    CSignal* FindInputSignal(int id) const;

    // Values. Setters store what they are given (the limits of loading do not apply); "on
    // change" setters compare exactly and notify only when the value differs.
    CStringValue GetHeadType() const { return m_headType; }          // "STM", "AFM", "DFM" or ""
    CStringValue GetSerialNumber() const { return m_serialNumber; }
    CStringValue GetSystemName() const { return m_systemName; }
    void SetSystemName(const CStringValue& name);                     // 1001 always

    int GetCtrlInPol() const { return m_ctrlInPol; }                  // 0 positive, 1 negative
    void SetCtrlInPol(int value);                                     // 1004 on change
    int GetZAxisPol() const { return m_zAxisPol; }
    void SetZAxisPol(int value);                                      // 1004 on change
    int GetCh0Corr() const { return m_ch0Corr; }                      // 0 none, 1 add, 2 subtract
    void SetCh0Corr(int value);                                       // 1004 on change
    int GetSetPointCheck() const { return m_setPointCheck; }          // 0 none, 1 equal, 2 complement
    void SetSetPointCheck(int value);                                 // 1004 on change

    double GetScanCorrRotX() const { return m_scanCorrRotX; }         // radians
    double GetScanCorrRotY() const { return m_scanCorrRotY; }
    void SetScanCorrRot(double x, double y);                          // 1005 always

    double GetLeverSpringConst() const { return m_leverSpringConst; }
    void SetLeverSpringConst(double value);                           // 1006 on change
    double GetApproachStartPos() const { return m_approachStartPos; }
    void SetApproachStartPos(double value);                           // 1007 on change
    double GetDefaultDynRefAmp() const { return m_defaultDynRefAmp; }
    void SetDefaultDynRefAmp(double value);                           // 1008 on change
    // Set only by loading and copying (1009).
    double GetDefaultForceModRefAmp() const { return m_defaultForceModRefAmp; }

    double GetScanScaleXY() const { return m_scanScaleXY; }
    void SetScanScaleXY(double value);                                // 1010 on change
    double GetScanScaleZ() const { return m_scanScaleZ; }
    void SetScanScaleZ(double value);                                 // 1010 on change

    // 0 None, 1 Pomfit, 2 Manta; any other index is kept but fits as None.
    int GetScanFit() const { return m_fitIndex; }
    void SetScanFit(int index);                                       // on change: select (1011)
    // Coefficient A (0) to O (14); other indices: the setter does nothing, the getter gives 0.0.
    double GetScanCorr(int index) const;
    void SetScanCorr(int index, double value);                        // 1012 on change

    // Picks the fit function from the index and notifies 1011.
    void SelectScanFit();
    // The Z correction of the selected fit at the scan position (x, y), once per sample.
    int CalcScanFit(int x, int y) const { return (this->*m_fitFunction)(x, y); }

    // The reason of the last failed load, then "".
    CStringValue TakeLastError();

    // The ".tqh" file: section "MicroscopeCalibration" (version 2), or the older form of the
    // ".map" files. FALSE with the reason in the last error; a failed load restores nothing.
    BOOL Load(CProfileSection& profile);
    // Load from the file at path. A file the profile could not read (past its size limit, or
    // memory ran out) is refused before anything changes; memory running out later in the load
    // fails it all the same, leaving what the load had done. FALSE with the reason in the last
    // error; never an exception.
    BOOL LoadFile(const CString& path);
    // Writes section "MicroscopeCalibration" and flushes it; FALSE, with nothing written, when
    // the file is read-only, and FALSE when any write failed.
    BOOL Save(CProfileSection& profile);
    // A text field of a signal entry as the file holds it: a comma would shift the fields
    // behind it when the file is read, so it becomes ';'.
    static CString EntryText(const CStringValue& text);

private:
    using FitFunction = int (CScanHeadCalibration::*)(int x, int y) const;

    int FitNone(int x, int y) const;
    int FitPomfit(int x, int y) const;
    int FitManta(int x, int y) const;

    void NotifySelf(int id);
    static void SetSignal(CSignalMap& map, int id, const CSignal& signal);
    static BOOL UpdateSignal(CSignalMap& map, int id, const CSignal& signal);
    // The same, then the notice (for Update only when the signal exists).
    void SetSignal(CSignalMap& map, int id, const CSignal& signal, int notice);
    BOOL UpdateSignal(CSignalMap& map, int id, const CSignal& signal, int notice);
    // A copy of the signal of the id, or of the default signal.
    static CSignal& CopySignal(const CSignalMap& map, CSignal& out, int id);
    // Adds or removes the listener with the signal of the id; nothing when there is none.
    static void ListenTo(const CSignalMap& map, int id, const CEventListener& listener, BOOL add);
    static CSignal* FindSignal(const CSignalMap& map, int id);
    // {key, signal} in map order, taken before any signal is touched: listeners called on the
    // way may iterate the same map.
    static std::vector<std::pair<DWORD, CSignal*>> SignalsOf(CSignalMap& map);
    template <class T>
    void SetOnChange(T& member, T value, int notification);

    // File steps (ScanHeadCalibrationFile.cpp); each reads the profile's current section.
    BOOL LoadVersion2(CProfileSection& profile);
    BOOL LoadLegacyStm(CProfileSection& profile);
    BOOL LoadLegacyStatAfm(CProfileSection& profile);
    BOOL LoadLegacyDynAfm(CProfileSection& profile);
    BOOL LoadLegacy(CProfileSection& profile, const char* headType, int fitIndex);
    BOOL LoadCommon(CProfileSection& profile);
    BOOL FindSignalDc(CProfileSection& profile);
    void LoadSignals(CProfileSection& profile, BOOL outputs);
    void LoadRotation(CProfileSection& profile);
    void LoadLeverSpringConst(CProfileSection& profile, CStringValue& approachStartDefault);

    FitFunction m_fitFunction = &CScanHeadCalibration::FitNone;
    CStringValue m_lastError;
    CStringValue m_headType;
    int m_fitIndex = kFitNone;
    CStringValue m_serialNumber = "Unknown";
    CStringValue m_systemName = "Unknown";
    // The cursor is no part of the calibration's value: copying walks a const source's maps.
    mutable CSignalMap m_outputs{1};
    mutable CSignalMap m_inputs{1};
    int m_ctrlInPol = 0;
    int m_zAxisPol = 0;
    int m_ch0Corr = 0;
    int m_setPointCheck = 0;
    double m_scanCorr[kScanCorrCount] = {};
    double m_scanScaleZ = 1.0;
    double m_scanScaleXY = 1.0;
    double m_scanCorrRotX = 0.0;
    double m_scanCorrRotY = 0.0;
    double m_leverSpringConst = 1.0;
    double m_approachStartPos = 0.0;
    double m_defaultDynRefAmp = 0.05;
    double m_defaultForceModRefAmp = 1.0;
};

// A block's subscriptions with a calibration: its notices, some of its outputs and some of its
// inputs, ended together.
struct CCalibrationSubscriptions
{
    // Nothing for NULL; held subscriptions end first.
    void Subscribe(CScanHeadCalibration* calibration, const CEventListener& notices, std::span<const int> outputIds,
                   const CEventListener& outputs, std::span<const int> inputIds, const CEventListener& inputs);
    void Reset();
    // The ids 0 to count - 1 (none for a count below 1).
    static std::vector<int> FirstIds(int count);

    CEventSubscription notices;
    CEventSubscription outputs;
    CEventSubscription inputs;
};
