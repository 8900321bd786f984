// The scan-head calibration file (".tqh"): section "MicroscopeCalibration" with "Version" 2,
// the only form written, and the older version-less ".map" form in one of the sections
// "Mapping-STM", "Mapping-StatAFM" or "Mapping-DynAFM", still read.
#include "control/ScanHeadCalibration.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "control/SystemTypeName.h"
#include "core/AppServices.h"
#include "core/NumericHelpers.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"

#include <cmath>
#include <new>
#include <optional>

namespace
{
constexpr const char* kSection = "MicroscopeCalibration";
constexpr const char* kSectionStm = "Mapping-STM";
constexpr const char* kSectionStatAfm = "Mapping-StatAFM";
constexpr const char* kSectionDynAfm = "Mapping-DynAFM";

constexpr const char* kCalibrationsSection = "Calibrations";

constexpr const char* kPolarityNames[] = {"Positiv", "Negativ"};
constexpr const char* kCh0CorrNames[] = {"None", "Add", "Sub"};
constexpr const char* kSetPointCheckNames[] = {"None", "Equal", "Complement"};
constexpr const char* kScanFitNames[] = {"None", "Pomfit", "Manta"};
constexpr const char* kHeadTypes[] = {"STM", "AFM", "DFM"};

bool EqualsNoCase(const CStringValue& text, const char* name)
{
    return text.GetCString().CompareNoCase(name) == 0;
}

// The index of the name that the text equals without regard to case.
template <size_t N>
std::optional<int> IndexOfName(const CStringValue& text, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (EqualsNoCase(text, names[i]))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// The name of the index, "?" outside the table.
template <size_t N>
const char* NameOfIndex(int index, const char* const (&names)[N])
{
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : "?";
}

// A named mode key: a known text sets the member, anything else leaves it.
template <size_t N>
void ReadMode(const CProfileSection& profile, const char* key, const char* const (&names)[N], int& member)
{
    if (const std::optional<int> index = IndexOfName(profile.GetValue(key), names))
        member = *index;
}

double ReadDouble(const CProfileSection& profile, const CStringValue& key, const char* defaultValue)
{
    return TextToDouble(profile.GetValue(key, defaultValue));
}

CStringValue FormatDouble(double value)
{
    CString text;
    text.Format("%g", value);
    return text;
}

CStringValue CountKey(const char* prefix, int index)
{
    return prefix + CStringValue(index);
}

// "ScanCorrA" (0) to "ScanCorrO" (14).
CStringValue ScanCorrKey(int index)
{
    return CStringValue("ScanCorr") + CStringValue(static_cast<char>('A' + index));
}

// A count key read as a number and taken as an unsigned 16-bit count.
WORD ReadCount(const CProfileSection& profile, const char* key)
{
    return static_cast<WORD>(profile.GetValue(key, "0").ToULong());
}

// One "Out"/"In" entry: id, name, display name, unit, full-scale value, zero value. An id field
// that does not begin with a digit, and an entry whose two values coincide (every conversion
// through the signal would divide by zero), give nothing: the entry is skipped.
std::optional<CSignal> ParseSignalEntry(const CStringValue& entry)
{
    const CStringValue idField = entry.Field(0, ',');
    const char first = idField.GetCString().GetAt(0);
    if (first < '0' || first > '9')
        return std::nullopt;
    const double fullScale = TextToDouble(entry.Field(4, ','));
    const double zero = TextToDouble(entry.Field(5, ','));
    if (fullScale == zero)
        return std::nullopt;
    return CSignal(static_cast<int>(idField.ToULong()), entry.Field(1, ','), entry.Field(2, ','), entry.Field(3, ','),
                   fullScale, zero);
}

CStringValue FormatSignalEntry(const CSignal& signal)
{
    // The texts are joined, not formatted with "%s": a text holding a NUL byte (from a damaged
    // file) is kept whole instead of losing what follows it.
    CString id, values;
    id.Format("%u", static_cast<unsigned>(signal.GetId()));
    values.Format("%g,%g", signal.GetFullScaleValue(), signal.GetZeroValue());
    return id + "," + CScanHeadCalibration::EntryText(signal.GetName()) + "," + CScanHeadCalibration::EntryText(signal.GetDisplayName()) + "," +
           CScanHeadCalibration::EntryText(signal.GetUnit()) + "," + values;
}

// The MeassureSystem block of the application's network, NULL when there is none.
CFxBlock* FindMeassureSystem()
{
    return FindFxBlock(CFxBlock::kMeassureSystem);
}
} // namespace

CString CScanHeadCalibration::EntryText(const CStringValue& text)
{
    CString field = text.GetCString();
    field.Replace(',', ';');
    return field;
}

BOOL CScanHeadCalibration::LoadFile(const CString& path)
{
    try {
        CProfileSection profile{CStringValue(path)};
        m_lastError = profile.GetLoadError();
        return m_lastError.GetLength() == 0 && Load(profile);
    }
    catch (const std::bad_alloc&) {
        m_lastError = CProfileSection::NoMemoryText(path);
        return FALSE;
    }
}

BOOL CScanHeadCalibration::Load(CProfileSection& profile)
{
    profile.SetSection(kSection);
    const CStringValue version = profile.GetValue("Version");
    if (version == "2")
        return LoadVersion2(profile);
    if (version.GetLength() > 0) {
        m_lastError = "Unknown calibration file version!\nCheck for a software update.";
        return FALSE;
    }

    profile.SetSection(kSectionStm);
    if (profile.GetValue("ZAxisPol").GetLength() > 0)
        return LoadLegacyStm(profile);
    profile.SetSection(kSectionStatAfm);
    if (profile.GetValue("ZAxisPol").GetLength() > 0)
        return LoadLegacyStatAfm(profile);
    profile.SetSection(kSectionDynAfm);
    if (profile.GetValue("ZAxisPol").GetLength() > 0)
        return LoadLegacyDynAfm(profile);

    m_lastError = "Invalid calibration file: '" + profile.GetFileName() + "'!\nPlease reload calibration file.";
    return FALSE;
}

BOOL CScanHeadCalibration::LoadVersion2(CProfileSection& profile)
{
    LoadCommon(profile);

    const std::optional<int> headType = IndexOfName(profile.GetValue("HeadTyp"), kHeadTypes);
    if (!headType) {
        m_lastError = "Calibration file is for an unknown head type!\nIt's either an unsupported type or corrupt.";
        return FALSE;
    }
    m_headType = kHeadTypes[*headType];

    const std::optional<int> fit = IndexOfName(profile.GetValue("ScanFit"), kScanFitNames);
    if (fit)
        m_fitIndex = *fit;
    SelectScanFit();
    if (!fit) {
        m_lastError = "Calibration file contains unknown ScanFit algorithm!\nCheck for a software update.";
        return FALSE;
    }

    m_serialNumber = profile.GetValue("SerialNo");

    CSignal* feedback = FindInputSignal(kFeedbackSignalId);
    if (CSignal* signalDc = FindInputSignal(kSignalDcId)) {
        if (feedback && m_headType == "AFM")
            signalDc->AssignProperties(*feedback);
        return TRUE;
    }
    if (feedback && m_headType == "DFM")
        return FindSignalDc(profile);
    return TRUE;
}

BOOL CScanHeadCalibration::LoadLegacyStm(CProfileSection& profile)
{
    return LoadLegacy(profile, "STM", kFitNone);
}

BOOL CScanHeadCalibration::LoadLegacyStatAfm(CProfileSection& profile)
{
    return LoadLegacy(profile, "AFM", kFitPomfit);
}

BOOL CScanHeadCalibration::LoadLegacyDynAfm(CProfileSection& profile)
{
    return LoadLegacy(profile, "DFM", kFitPomfit);
}

BOOL CScanHeadCalibration::LoadLegacy(CProfileSection& profile, const char* headType, int fitIndex)
{
    m_headType = headType;
    m_fitIndex = fitIndex;
    SelectScanFit();

    // The older files were named after the head's serial number, or "scanhead" when it had none.
    m_serialNumber = "unknown";
    const CString title = GetFileTitleOfPath(profile.GetFileName().GetCString());
    if (title.CompareNoCase("scanhead") != 0)
        m_serialNumber = title;

    LoadCommon(profile);

    CSignal* feedback = FindInputSignal(kFeedbackSignalId);
    CSignal* signalDc = FindInputSignal(kSignalDcId);
    if (m_headType == "DFM") {
        if (!signalDc && feedback)
            return FindSignalDc(profile);
        return TRUE;
    }
    if (signalDc && feedback)
        signalDc->AssignProperties(*feedback);
    return TRUE;
}

// A DFM head without its own input 3: the feedback signal takes the properties of the file's
// entry of id 3.
BOOL CScanHeadCalibration::FindSignalDc(CProfileSection& profile)
{
    const WORD count = ReadCount(profile, "InCount");
    for (WORD i = 0; i < count; ++i) {
        const CStringValue entry = profile.GetValue(CountKey("In", i));
        if (entry.GetLength() == 0)
            continue;
        const std::optional<CSignal> signal = ParseSignalEntry(entry);
        if (signal && signal->GetId() == kSignalDcId) {
            if (CSignal* feedback = FindInputSignal(kFeedbackSignalId))
                feedback->AssignProperties(*signal);
            return TRUE;
        }
    }
    m_lastError = "Calibration file of DFM scanner contains no SignalDC information!\n"
                  "Ask Veltrion for a correct calibration file.";
    return FALSE;
}

BOOL CScanHeadCalibration::LoadCommon(CProfileSection& profile)
{
    ReadMode(profile, "ZAxisPol", kPolarityNames, m_zAxisPol);
    ReadMode(profile, "CtrlInPol", kPolarityNames, m_ctrlInPol);
    ReadMode(profile, "Ch0Corr", kCh0CorrNames, m_ch0Corr);
    ReadMode(profile, "SetPointCheck", kSetPointCheckNames, m_setPointCheck);

    LoadSignals(profile, TRUE);
    LoadSignals(profile, FALSE);

    for (int i = 0; i < kScanCorrCount; ++i)
        m_scanCorr[i] = ReadDouble(profile, ScanCorrKey(i), "0.0");
    m_scanScaleZ = ReadDouble(profile, "ScanScaleZ", "1.0");
    m_scanScaleXY = ReadDouble(profile, "ScanScaleXY", "1.0");
    if (m_scanScaleXY == 0.0)
        m_scanScaleXY = 0.001;

    LoadRotation(profile);

    CStringValue approachStartDefault = "0.0";
    LoadLeverSpringConst(profile, approachStartDefault);

    m_approachStartPos = ReadDouble(profile, "ApproachStartPos", approachStartDefault);
    ClampDouble(m_approachStartPos, -1.0, 1.0);
    m_defaultDynRefAmp = ReadDouble(profile, "DefaultDynRefAmp", "0.05");
    ClampDouble(m_defaultDynRefAmp, -1.0, 1.0);
    m_defaultForceModRefAmp = ReadDouble(profile, "DefaultForceModRefAmp", "1.0");
    ClampDouble(m_defaultForceModRefAmp, -1.0, 1.0);

    for (int id : {kScanRotationChanged, kModesChanged, kInputSignalsChanged, kOutputSignalsChanged,
                   kLeverSpringConstChanged, kApproachStartPosChanged, kDefaultDynRefAmpChanged,
                   kDefaultForceModRefAmpChanged, kScanScaleChanged, kScanCorrChanged})
        NotifySelf(id);
    return TRUE;
}

// Entries update the signals the calibration holds; they never add one.
void CScanHeadCalibration::LoadSignals(CProfileSection& profile, BOOL outputs)
{
    const char* prefix = outputs ? "Out" : "In";
    const WORD count = ReadCount(profile, outputs ? "OutCount" : "InCount");
    for (WORD i = 0; i < count; ++i) {
        const CStringValue entry = profile.GetValue(CountKey(prefix, i));
        if (entry.GetLength() == 0)
            continue;
        const std::optional<CSignal> signal = ParseSignalEntry(entry);
        if (!signal)
            continue;
        if (outputs)
            UpdateOutputSignal(signal->GetId(), *signal);
        else
            UpdateInputSignal(signal->GetId(), *signal);
    }
}

// Files from before the rotations hold mixing factors; they are converted once and the file
// is rewritten with the rotations. A failed write changes nothing of the load.
void CScanHeadCalibration::LoadRotation(CProfileSection& profile)
{
    const CStringValue rotX = profile.GetValue("ScanCorrRotX", "?");
    if (rotX == "?") {
        m_scanCorrRotX = std::atan(ReadDouble(profile, "ScanX2YMix", "0.0"));
        m_scanCorrRotY = std::atan(ReadDouble(profile, "ScanY2XMix", "0.0"));
        profile.SetValue("ScanCorrRotX", FormatDouble(m_scanCorrRotX));
        profile.SetValue("ScanCorrRotY", FormatDouble(m_scanCorrRotY));
        profile.DeleteKey("ScanX2YMix");
        profile.DeleteKey("ScanY2XMix");
        return;
    }
    m_scanCorrRotX = TextToDouble(rotX);
    m_scanCorrRotY = ReadDouble(profile, "ScanCorrRotY", "0.0");
}

// The file's spring constant within 0.01 .. 500, unless the registry names one for the system
// type of the MeassureSystem block; an STM head instead starts its approach at -1 by default.
void CScanHeadCalibration::LoadLeverSpringConst(CProfileSection& profile, CStringValue& approachStartDefault)
{
    m_leverSpringConst = ReadDouble(profile, "LeverSpringConst", "1.0");
    ClampDouble(m_leverSpringConst, 0.01, 500.0);

    CFxBlock* system = FindMeassureSystem();
    if (!system)
        return;
    CFxValue value(0L);
    const LONG headType = system->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
    if (headType == CMeassureSystem::HeadTypeRStm) {
        approachStartDefault = "-1.0";
        return;
    }

    CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    const CString name = (SystemTypeName(headType) + "_LeverSpringConst").GetCString();
    const CString text = registry.GetString(kCalibrationsSection, name, CString());
    if (text.IsEmpty())
        return;
    // Beyond the file's limits on purpose, but only a usable number (TextToDouble gives 0.0 for
    // anything else): the spring constant divides forces everywhere.
    const double registryValue = TextToDouble(text);
    if (registryValue > 0.0)
        m_leverSpringConst = registryValue;
}

BOOL CScanHeadCalibration::Save(CProfileSection& profile)
{
    if (!profile.IsWritable())
        return FALSE;

    profile.SetSection(kSection);
    BOOL written = TRUE;
    auto write = [&](const CStringValue& key, const CStringValue& value) {
        if (!profile.SetValue(key, value))
            written = FALSE;
    };

    write("Version", "2");
    write("HeadTyp", m_headType);
    write("SerialNo", m_serialNumber);
    write("ScanFit", NameOfIndex(m_fitIndex, kScanFitNames));
    write("CtrlInPol", NameOfIndex(m_ctrlInPol, kPolarityNames));
    write("ZAxisPol", NameOfIndex(m_zAxisPol, kPolarityNames));
    write("Ch0Corr", NameOfIndex(m_ch0Corr, kCh0CorrNames));
    write("SetPointCheck", NameOfIndex(m_setPointCheck, kSetPointCheckNames));

    // The entries in the maps' order, numbered from 0; the index carries no meaning.
    for (BOOL outputs : {TRUE, FALSE}) {
        const auto signals = SignalsOf(outputs ? m_outputs : m_inputs);
        write(outputs ? "OutCount" : "InCount", static_cast<unsigned>(signals.size()));
        int index = 0;
        for (const auto& entry : signals)
            write(CountKey(outputs ? "Out" : "In", index++), FormatSignalEntry(*entry.second));
    }

    for (int i = 0; i < kScanCorrCount; ++i)
        write(ScanCorrKey(i), FormatDouble(m_scanCorr[i]));
    write("ScanScaleZ", FormatDouble(m_scanScaleZ));
    write("ScanScaleXY", FormatDouble(m_scanScaleXY));
    write("ScanCorrRotX", FormatDouble(m_scanCorrRotX));
    write("ScanCorrRotY", FormatDouble(m_scanCorrRotY));
    write("LeverSpringConst", FormatDouble(m_leverSpringConst));
    write("ApproachStartPos", FormatDouble(m_approachStartPos));
    write("DefaultDynRefAmp", FormatDouble(m_defaultDynRefAmp));
    write("DefaultForceModRefAmp", FormatDouble(m_defaultForceModRefAmp));

    if (!profile.Flush())
        written = FALSE;
    return written;
}
