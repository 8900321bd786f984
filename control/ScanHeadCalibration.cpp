/*
 * Keeps a scan head's calibration in memory and turns a scan position into an integer Z
 * correction. Outputs and inputs sit in two maps keyed by id; setting, updating, copying and
 * listening run through helpers shared by both, which are told the map and, where one is sent, the
 * notice. NotifySelf reports a change after the new value is stored, so a listener that reads back
 * sees it. The fit index and the fit function pointer form a pair: code that writes the index has
 * to run SelectScanFit before the next CalcScanFit. CCalibrationSubscriptions ties a client's
 * listeners for notices, outputs and inputs into one unit.
 */
#include "control/ScanHeadCalibration.h"

#include "core/NumericHelpers.h"

#include <cstdint>

CScanHeadCalibration::CScanHeadCalibration() : CEventSource(TRUE)
{
    SelectScanFit();
}

CScanHeadCalibration::CScanHeadCalibration(const CScanHeadCalibration& source) : CEventSource(TRUE)
{
    SelectScanFit();
    CopyFrom(source);
    SelectScanFit();
}

CScanHeadCalibration::~CScanHeadCalibration()
{
    // The maps hand out untyped pointers, so the type is named here for CSignal's destructor to
    // run.
    m_outputs.DeleteAll<CSignal>();
    m_inputs.DeleteAll<CSignal>();
}

CScanHeadCalibration& CScanHeadCalibration::CopyFrom(const CScanHeadCalibration& source)
{
    // The signals are merged by key. With 0 and 2 here and 0, 1 and 8 in the source, 0 is assigned
    // in place, 1 and 8 are added with one notice each, and 2 stays as it was.
    for (const auto& [key, signal] : SignalsOf(source.m_outputs)) {
        if (CSignal* own = static_cast<CSignal*>(m_outputs.Lookup(key))) {
            own->Assign(*signal);
        }
        else {
            m_outputs.Add(key, new CSignal(*signal));
            // Sent while the plain values below are still the old ones; a listener that needs
            // signals and values from the same source has to wait for the notices at the end.
            NotifySelf(kOutputSignalsChanged);
        }
    }
    for (const auto& [key, signal] : SignalsOf(source.m_inputs)) {
        if (CSignal* own = static_cast<CSignal*>(m_inputs.Lookup(key))) {
            own->Assign(*signal);
        }
        else {
            m_inputs.Add(key, new CSignal(*signal));
            NotifySelf(kInputSignalsChanged);
        }
    }

    // Written directly instead of through the setters, so that no notice goes out while old and
    // new values are mixed.
    m_headType = source.m_headType;
    m_serialNumber = source.m_serialNumber;
    m_fitIndex = source.m_fitIndex;
    m_systemName = source.m_systemName;
    m_zAxisPol = source.m_zAxisPol;
    m_ctrlInPol = source.m_ctrlInPol;
    m_ch0Corr = source.m_ch0Corr;
    m_setPointCheck = source.m_setPointCheck;
    for (int i = 0; i < kScanCorrCount; ++i)
        m_scanCorr[i] = source.m_scanCorr[i];
    m_scanScaleZ = source.m_scanScaleZ;
    m_scanScaleXY = source.m_scanScaleXY;
    m_scanCorrRotX = source.m_scanCorrRotX;
    m_scanCorrRotY = source.m_scanCorrRotY;
    m_leverSpringConst = source.m_leverSpringConst;
    m_approachStartPos = source.m_approachStartPos;
    m_defaultDynRefAmp = source.m_defaultDynRefAmp;
    m_defaultForceModRefAmp = source.m_defaultForceModRefAmp;

    // The index was copied but the function pointer was not, so it is derived again here;
    // otherwise CalcScanFit would go on using the previous fit.
    SelectScanFit();
    // These go out whether or not a value changed, unlike the notices of the setters built on
    // SetOnChange.
    for (int id : {kScanRotationChanged, kModesChanged, kLeverSpringConstChanged, kApproachStartPosChanged,
                   kDefaultDynRefAmpChanged, kDefaultForceModRefAmpChanged, kScanFitSelected, kScanScaleChanged,
                   kScanCorrChanged})
        NotifySelf(id);
    return *this;
}

// Signals

void CScanHeadCalibration::SetOutputSignal(int id, const CSignal& signal)
{
    SetSignal(m_outputs, id, signal, kOutputSignalsChanged);
}

BOOL CScanHeadCalibration::UpdateOutputSignal(int id, const CSignal& signal)
{
    return UpdateSignal(m_outputs, id, signal, kOutputSignalsChanged);
}

CSignal& CScanHeadCalibration::GetOutputSignal(CSignal& out, int id) const
{
    return CopySignal(m_outputs, out, id);
}

CSignal* CScanHeadCalibration::GetFirstOutput()
{
    // SignalsOf walks with this same cursor, so saving this calibration or copying from it in the
    // middle of a GetFirstOutput/GetNextOutput loop moves the loop's position.
    return static_cast<CSignal*>(m_outputs.GetFirst());
}

CSignal* CScanHeadCalibration::GetNextOutput()
{
    return static_cast<CSignal*>(m_outputs.GetNext());
}

void CScanHeadCalibration::AddOutputListener(int id, const CEventListener& listener)
{
    ListenTo(m_outputs, id, listener, TRUE);
}

void CScanHeadCalibration::RemoveOutputListener(int id, const CEventListener& listener)
{
    ListenTo(m_outputs, id, listener, FALSE);
}

const CEventChannel& CScanHeadCalibration::OutputChannel()
{
    // The two methods must work on the same map: a listener added through one is looked up again
    // by the other when the subscription ends.
    return EventChannelOf<CScanHeadCalibration, &CScanHeadCalibration::AddOutputListener,
                          &CScanHeadCalibration::RemoveOutputListener>();
}

const CEventChannel& CScanHeadCalibration::InputChannel()
{
    return EventChannelOf<CScanHeadCalibration, &CScanHeadCalibration::AddInputListener,
                          &CScanHeadCalibration::RemoveInputListener>();
}

void CScanHeadCalibration::SetInputSignal(int id, const CSignal& signal)
{
    SetSignal(m_inputs, id, signal, kInputSignalsChanged);
}

BOOL CScanHeadCalibration::UpdateInputSignal(int id, const CSignal& signal)
{
    return UpdateSignal(m_inputs, id, signal, kInputSignalsChanged);
}

CSignal& CScanHeadCalibration::GetInputSignal(CSignal& out, int id) const
{
    return CopySignal(m_inputs, out, id);
}

CSignal* CScanHeadCalibration::GetFirstInput()
{
    return static_cast<CSignal*>(m_inputs.GetFirst());
}

CSignal* CScanHeadCalibration::GetNextInput()
{
    return static_cast<CSignal*>(m_inputs.GetNext());
}

void CScanHeadCalibration::AddInputListener(int id, const CEventListener& listener)
{
    ListenTo(m_inputs, id, listener, TRUE);
}

void CScanHeadCalibration::RemoveInputListener(int id, const CEventListener& listener)
{
    ListenTo(m_inputs, id, listener, FALSE);
}

CSignal* CScanHeadCalibration::FindInputSignal(int id) const
{
    return FindSignal(m_inputs, id);
}

void CScanHeadCalibration::SetSignal(CSignalMap& map, int id, const CSignal& signal)
{
    // The map key is the id argument, and nothing here compares it with the signal's own GetId.
    // Saving writes GetId, not the key, so callers keep the two equal.
    if (CSignal* own = FindSignal(map, id))
        own->Assign(signal);
    else
        map.Add(static_cast<DWORD>(id), new CSignal(signal));
}

void CScanHeadCalibration::SetSignal(CSignalMap& map, int id, const CSignal& signal, int notice)
{
    SetSignal(map, id, signal);
    // Sent without comparing old and new, so setting an identical signal notifies too.
    NotifySelf(notice);
}

BOOL CScanHeadCalibration::UpdateSignal(CSignalMap& map, int id, const CSignal& signal)
{
    CSignal* own = FindSignal(map, id);
    // Loading relies on this refusal: a file entry whose id is not in the map is dropped instead
    // of creating a signal.
    if (!own)
        return FALSE;
    own->Assign(signal);
    return TRUE;
}

BOOL CScanHeadCalibration::UpdateSignal(CSignalMap& map, int id, const CSignal& signal, int notice)
{
    if (!UpdateSignal(map, id, signal))
        return FALSE;
    NotifySelf(notice);
    return TRUE;
}

CSignal& CScanHeadCalibration::CopySignal(const CSignalMap& map, CSignal& out, int id)
{
    const CSignal* signal = FindSignal(map, id);
    // Because one branch is a temporary, the conditional yields a temporary copy in both cases; it
    // lives until Assign has returned.
    return out.Assign(signal ? *signal : CSignal());
}

void CScanHeadCalibration::ListenTo(const CSignalMap& map, int id, const CEventListener& listener, BOOL add)
{
    // The listener is attached to the signal object, not to the id. A request made before the
    // signal exists is not remembered and has to be repeated once it has been added.
    CSignal* signal = FindSignal(map, id);
    if (signal && add)
        signal->AddListener(listener);
    else if (signal)
        signal->RemoveListener(listener);
}

CSignal* CScanHeadCalibration::FindSignal(const CSignalMap& map, int id)
{
    // A negative id wraps to a large key, -1 to 4294967295. SetSignal casts the same way when it
    // adds, so such an id is still found.
    return static_cast<CSignal*>(map.Lookup(static_cast<DWORD>(id)));
}

std::vector<std::pair<DWORD, CSignal*>> CScanHeadCalibration::SignalsOf(CSignalMap& map)
{
    std::vector<std::pair<DWORD, CSignal*>> signals;
    signals.reserve(static_cast<size_t>(map.GetCount()));
    // GetCurrentKey belongs to the item the cursor stands on, so the key is taken before GetNext
    // moves on. The vector holds the map's own pointers, not copies of the signals.
    for (void* item = map.GetFirst(); item; item = map.GetNext())
        signals.emplace_back(map.GetCurrentKey(), static_cast<CSignal*>(item));
    return signals;
}

// Values

template <class T>
void CScanHeadCalibration::SetOnChange(T& member, T value, int notification)
{
    // Returning on an equal value also ends a loop in which a listener writes back the value it
    // was just told about. A NaN never compares equal, so storing one notifies each time.
    if (member == value)
        return;
    member = value;
    NotifySelf(notification);
}

void CScanHeadCalibration::SetSystemName(const CStringValue& name)
{
    m_systemName = name;
    NotifySelf(kSystemNameSet);
}

void CScanHeadCalibration::SetCtrlInPol(int value)
{
    SetOnChange(m_ctrlInPol, value, kModesChanged);
}

void CScanHeadCalibration::SetZAxisPol(int value)
{
    SetOnChange(m_zAxisPol, value, kModesChanged);
}

void CScanHeadCalibration::SetCh0Corr(int value)
{
    SetOnChange(m_ch0Corr, value, kModesChanged);
}

void CScanHeadCalibration::SetSetPointCheck(int value)
{
    SetOnChange(m_setPointCheck, value, kModesChanged);
}

void CScanHeadCalibration::SetScanCorrRot(double x, double y)
{
    // Both angles are stored before the single notice, so a listener does not see a new x beside
    // an old y.
    m_scanCorrRotX = x;
    m_scanCorrRotY = y;
    NotifySelf(kScanRotationChanged);
}

void CScanHeadCalibration::SetLeverSpringConst(double value)
{
    SetOnChange(m_leverSpringConst, value, kLeverSpringConstChanged);
}

void CScanHeadCalibration::SetApproachStartPos(double value)
{
    SetOnChange(m_approachStartPos, value, kApproachStartPosChanged);
}

void CScanHeadCalibration::SetDefaultDynRefAmp(double value)
{
    SetOnChange(m_defaultDynRefAmp, value, kDefaultDynRefAmpChanged);
}

void CScanHeadCalibration::SetScanScaleXY(double value)
{
    SetOnChange(m_scanScaleXY, value, kScanScaleChanged);
}

void CScanHeadCalibration::SetScanScaleZ(double value)
{
    SetOnChange(m_scanScaleZ, value, kScanScaleChanged);
}

void CScanHeadCalibration::SetScanFit(int index)
{
    if (m_fitIndex == index)
        return;
    // The index is stored first because SelectScanFit reads it to choose the function.
    m_fitIndex = index;
    SelectScanFit();
}

double CScanHeadCalibration::GetScanCorr(int index) const
{
    return index >= 0 && index < kScanCorrCount ? m_scanCorr[index] : 0.0;
}

void CScanHeadCalibration::SetScanCorr(int index, double value)
{
    if (index >= 0 && index < kScanCorrCount)
        SetOnChange(m_scanCorr[index], value, kScanCorrChanged);
}

CStringValue CScanHeadCalibration::TakeLastError()
{
    CStringValue error = m_lastError;
    m_lastError = "";
    return error;
}

void CScanHeadCalibration::NotifySelf(int id)
{
    Notify(kChange, id, this);
}

// Scan fit

void CScanHeadCalibration::SelectScanFit()
{
    // CalcScanFit calls through the pointer and does not look at the index, so the choice made
    // here holds until the next call of this method.
    switch (m_fitIndex) {
    case kFitPomfit:
        m_fitFunction = &CScanHeadCalibration::FitPomfit;
        break;
    case kFitManta:
        m_fitFunction = &CScanHeadCalibration::FitManta;
        break;
    default:
        // An index such as 7 stays readable through GetScanFit while the correction is 0
        // everywhere.
        m_fitFunction = &CScanHeadCalibration::FitNone;
        break;
    }
    NotifySelf(kScanFitSelected);
}

int CScanHeadCalibration::FitNone(int, int) const
{
    return 0;
}

// A..O at indices 0..14. The grouping is fixed so that results agree to the last bit with the
// correction tables the heads were calibrated with; halves go up, negative results toward zero.
int CScanHeadCalibration::FitPomfit(int X, int Y) const
{
    const double* c = m_scanCorr;
    const double x = X / m_scanScaleXY;
    const double y = Y / m_scanScaleXY;
    const double x2 = x * x;
    const double x3 = x * x * x;
    const double y2 = y * y;
    const double y3 = y * y * y;
    const double p = (((((y3 * c[14] + x3 * c[10]) + y2 * c[9]) + y * c[5]) * x + ((y2 * c[12] + y * c[8]) + c[0]) * x2) +
                      (y3 * c[11] + x3 * c[13]) * y) +
                     y3 * c[7] + x3 * c[6] + y2 * c[4];
    // Adding 0.5 before cutting off the fraction turns 2.5 into 3, but -2.7 becomes -2.2 and then
    // -2.
    return TruncateToInt(m_scanScaleZ * p + 0.5);
}

int CScanHeadCalibration::FitManta(int X, int Y) const
{
    const double* c = m_scanCorr;
    const double x = X / m_scanScaleXY;
    const double y = Y / m_scanScaleXY;
    const double s = x + y;
    // Uses only A to F, with A and C subtracted. The letters mean something else than in
    // FitPomfit: E weights y² there but the cube of x + y here, so coefficients cannot be carried
    // from one fit to the other. With both scales 1, B = 0.5, F = 1 and the rest 0, the position
    // (2, 2) gives 2 + 0.25 * 16 = 6.
    const double p = c[1] * (x * x) - c[0] * (x * x * x) + c[3] * (y * y) - c[2] * (y * y * y) +
                     0.25 * (c[4] * s + c[5]) * (s * s);
    return TruncateToInt(m_scanScaleZ * p + 0.5);
}

void CCalibrationSubscriptions::Subscribe(CScanHeadCalibration* calibration, const CEventListener& notices,
                                          std::span<const int> outputIds, const CEventListener& outputs,
                                          std::span<const int> inputIds, const CEventListener& inputs)
{
    Reset();
    if (!calibration)
        return;
    // The parameters hide the members of the same name, so this-> is needed to reach the
    // subscriptions.
    this->notices.Subscribe(calibration, notices);
    this->outputs.Subscribe(calibration, CScanHeadCalibration::OutputChannel(), outputIds, outputs);
    this->inputs.Subscribe(calibration, CScanHeadCalibration::InputChannel(), inputIds, inputs);
}

void CCalibrationSubscriptions::Reset()
{
    notices.Reset();
    outputs.Reset();
    inputs.Reset();
}

// The count is one past the highest id wanted, not the number of signals: reaching kOutDriveAmp
// (8) takes a count of 9. Ids in the gaps have no effect, since ListenTo ignores an id without a
// signal.
std::vector<int> CCalibrationSubscriptions::FirstIds(int count)
{
    std::vector<int> ids;
    for (int id = 0; id < count; ++id)
        ids.push_back(id);
    return ids;
}
