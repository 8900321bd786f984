// CMeassureSystem: the default signal set, the operating-mode rules, the channel mask with its
// input mapping, the reaction to changed signals and the "Global" info.
#include "control/MeassureSystem.h"

#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/ScanHeadCalibration.h"
#include "core/DataSet.h"
#include "platform/Folders.h"

namespace
{
// FeedbackControl's parameters that the mode rules and the output limit read.

struct SDefaultSignal
{
    // Chooses the table the entry goes to in CreateDefaultSignals: SetOutputSignal when TRUE,
    // SetInputSignal otherwise.
    BOOL output;
    // Serves both as the signal's own id and as its slot. Outputs and inputs are numbered
    // separately, so id 0 appears once in each group.
    int id;
    const char* name;
    const char* displayName;
    const char* unit;
    double fullScale;
};

// "\xB0" is the degree sign of the system's code page.
constexpr SDefaultSignal kDefaultSignals[] = {
    {TRUE, 0, "ScanAxis0", "X-Axis", "um", 50.0},
    {TRUE, 1, "ScanAxis1", "Y-Axis", "um", 50.0},
    {TRUE, 2, "ScanAxis2", "Z-Axis", "um", 10.0},
    {TRUE, 4, "AnalogOut0", "Tip Potential", "V", 10.0},
    {TRUE, 8, "DriveAmp", "Drive Amplitude", "V", 1.0},
    {FALSE, 0, "Channel0", "Feedback", "V", 10.0},
    {FALSE, 1, "Channel1", "ZOutput", "um", 10.0},
    {FALSE, 2, "Channel2", "Channel2", "V", 10.0},
    {FALSE, 3, "LeverDC", "LeverSig", "um", 8.0},
    {FALSE, 4, "LeverAmp", "LeverAmp", "V", 10.0},
    {FALSE, 5, "LeverPhase", "LeverPhase", "\xB0", 90.0},
    {FALSE, 6, "ADC2 Input", "User Signal", "V", 10.0},
};

// Returns null for a mode outside the list, which lets WriteGlobalInfo leave the entry out instead
// of writing an invented name.
const char* OpModeName(LONG mode)
{
    switch (mode) {
    case CMeassureSystem::ModeUserDefined: return "User defined";
    case CMeassureSystem::ModeStatic: return "Static";
    case CMeassureSystem::ModeDynamic: return "Dynamic";
    case CMeassureSystem::ModePhaseContrast: return "PhaseCont.";
    case CMeassureSystem::ModeForceModulation: return "ForceMod.";
    case CMeassureSystem::ModeConstPhase: return "ConstPhase.";
    default: return nullptr;
    }
}

// Accepts a null net and returns null for it, so callers have one pointer to check before reading
// a parameter.
CFxBlock* FindFeedbackControl(const CFxNet* net)
{
    return net ? net->FindBlock(CFxBlock::kFeedbackControl) : nullptr;
}
} // namespace

// Fills the calibration from kDefaultSignals after setting its general options. m_calibration is
// dereferenced at once, so it must exist before this call.
void CMeassureSystem::CreateDefaultSignals()
{
    CScanHeadCalibration& calibration = *m_calibration;
    calibration.SetSystemName("SPM");
    calibration.SetZAxisPol(1);
    calibration.SetCtrlInPol(0);
    calibration.SetCh0Corr(0);
    calibration.SetSetPointCheck(0);
    for (const SDefaultSignal& entry : kDefaultSignals) {
        const CSignal signal(entry.id, entry.name, entry.displayName, entry.unit, entry.fullScale, 0.0);
        if (entry.output)
            calibration.SetOutputSignal(entry.id, signal);
        else
            calibration.SetInputSignal(entry.id, signal);
    }
}

// Subscribes to the two analog outputs and to input 0, the signals this class keeps copies of in
// m_output4, m_output5 and m_input0. The subscriptions live in members until RemoveSignalListeners
// resets them.
void CMeassureSystem::AddSignalListeners()
{
    m_outputSubscription.Subscribe(m_calibration.get(), CScanHeadCalibration::OutputChannel(),
                                   {CScanHeadCalibration::kOutAnalogOut0, CScanHeadCalibration::kOutAnalogOut1},
                                   CEventListener(this, &CMeassureSystem::OnOutputSignalChanged));
    m_inputSubscription.Subscribe(m_calibration.get(), CScanHeadCalibration::InputChannel(),
                                  {CScanHeadCalibration::kInChannel0},
                                  CEventListener(this, &CMeassureSystem::OnInputSignalChanged));
}

void CMeassureSystem::RemoveSignalListeners()
{
    m_outputSubscription.Reset();
    m_inputSubscription.Reset();
}

// Yields 0 when there is no net or no feedback block. The mode rules compare the result with 1, so
// a missing block takes their "not 1" branch.
LONG CMeassureSystem::FeedbackParameter(int id) const
{
    CFxBlock* feedback = FindFeedbackControl(GetNet());
    if (!feedback)
        return 0;
    CFxValue value(0L);
    return feedback->GetValue(value, id).GetLong();
}

// Converts the physical set point with m_input0, the copy that OnInputSignalChanged refreshes, so
// the fraction follows the last input 0 signal received there.
double CMeassureSystem::FeedbackSetPoint() const
{
    CFxBlock* feedback = FindFeedbackControl(GetNet());
    if (!feedback)
        return 0.0;
    CFxValue value(0L);
    return m_input0.ToFraction(feedback->GetValue(value, CFeedbackControl::ParamSetPoint).GetDouble());
}

// Works out the permitted settings in locals first and compares them with the members at the end.
// Thus a value that is already right is not marked as changed, and the cases can read the old
// members while deciding.
void CMeassureSystem::ApplyModeRules()
{
    LONG spmMode = m_spmMode;
    // Stays 11 for HeadTypeNone and for unlisted head types; the other cases replace it.
    LONG workMode = 11;
    // Ends as 0 except for HeadTypeNone, which forces 1, and HeadTypeDfm7, which keeps the current
    // setting.
    LONG enableAIn2 = 0;
    LONG headType = m_headType;
    switch (m_headType) {
    case HeadTypeNone:
        spmMode = 0;
        enableAIn2 = 1;
        break;
    case HeadTypeRStm:
        spmMode = 1;
        workMode = 9;
        break;
    case HeadTypeAfm:
    case HeadTypeRAfm:
        spmMode = 2;
        workMode = 8;
        break;
    case HeadTypeDfm6:
        if (spmMode != ModeStatic && spmMode != ModeDynamic)
            spmMode = 2;
        workMode = 8;
        break;
    case HeadTypeDfm7:
        // This is a range test, so it depends on the numeric order of the mode constants from
        // ModeStatic to ModeConstPhase.
        if (spmMode < ModeStatic || spmMode > ModeConstPhase)
            spmMode = 2;
        enableAIn2 = m_enableAIn2;
        // In these two modes ApplyInputMapping feeds input 2 from input 4 or 5, never from input
        // 6, so they cannot be combined with the extra input and the mode falls back to 3.
        if (enableAIn2 && (spmMode == ModePhaseContrast || spmMode == ModeForceModulation))
            spmMode = 3;
        workMode = 8;
        break;
    default:
        spmMode = 0;
        headType = 1;
        break;
    }
    if (spmMode != m_spmMode) {
        m_spmMode = spmMode;
        MarkChanged(ParamSPMMode);
    }
    if (workMode != m_workMode) {
        m_workMode = workMode;
        MarkChanged(ParamWorkMode);
    }
    if (enableAIn2 != m_enableAIn2) {
        m_enableAIn2 = enableAIn2;
        MarkChanged(ParamEnableAIn2);
    }
    if (headType != m_headType) {
        m_headType = headType;
        MarkChanged(ParamHeadType);
    }
}

// Returns one bit per channel: 5 is channels 0 and 2, 9 is 0 and 3, 11 is 0, 1 and 3. Head types
// other than Dfm6 and Dfm7 use the stored device value unchanged.
LONG CMeassureSystem::ChannelMask() const
{
    if (m_headType == HeadTypeDfm6)
        return m_spmMode == ModeDynamic ? 5 : 7;
    if (m_headType != HeadTypeDfm7)
        return m_deviceValues[DevChannelMask];
    switch (m_spmMode) {
    case ModeDynamic:
        return 5;
    case ModePhaseContrast:
        return 9;
    case ModeForceModulation:
        // ApplyInputMapping tests the same parameter to choose the source of input 2, so the two
        // tests must stay in step.
        return FeedbackParameter(CFeedbackControl::ParamForceModCh2Signal) == 1 ? 11 : 3;
    case ModeConstPhase:
        return m_enableAIn2 ? 6 : 2;
    default:
        return 7;
    }
}

// Gives inputs 0 and 2 the properties of the inputs that feed them in the current mode. Sources
// are ids 3 to 6, so the mapping never overwrites one of its own sources. ModeDynamic, for
// example, takes input 0 from 4 and input 2 from 6.
void CMeassureSystem::ApplyInputMapping()
{
    if (m_headType != HeadTypeDfm6 && m_headType != HeadTypeDfm7)
        return;
    CSignal* input0 = m_calibration->FindInputSignal(0);
    CSignal* input2 = m_calibration->FindInputSignal(2);
    if (!input0 || !input2)
        return;
    int source0 = 3;
    int source2 = 6;
    switch (m_spmMode) {
    case ModeDynamic:
        source0 = 4;
        break;
    case ModePhaseContrast:
        source0 = 4;
        source2 = 5;
        break;
    case ModeForceModulation:
        source2 = FeedbackParameter(CFeedbackControl::ParamForceModCh2Signal) == 1 ? 5 : 4;
        break;
    case ModeConstPhase:
        source0 = 5;
        source2 = m_enableAIn2 ? 6 : 4;
        break;
    default:
        break;
    }
    // Copies: assigning input 0 notifies listeners that may run a whole cycle.
    CSignal from0;
    CSignal from2;
    m_calibration->GetInputSignal(from0, source0);
    m_calibration->GetInputSignal(from2, source2);
    input0->AssignProperties(from0);
    // Looked up again because the cycle started by the previous assignment may have changed the
    // signal table, leaving the earlier pointer stale.
    if (CSignal* again = m_calibration->FindInputSignal(2))
        again->AssignProperties(from2);
}

// Refreshes the stored copy, then recomputes both output fractions from the unchanged physical
// values, since a new scale alters the fraction that stands for the same voltage.
void CMeassureSystem::OnOutputSignalChanged(CEventInfo* info)
{
    const CSignal* signal = info->As(CSignal::kChanged);
    if (!signal)
        return;
    if (signal->GetId() == CScanHeadCalibration::kOutAnalogOut0)
        m_output4 = *signal;
    else if (signal->GetId() == CScanHeadCalibration::kOutAnalogOut1)
        m_output5 = *signal;
    else
        return;
    // The copy above is already updated at this point; other event ids stop here without marking
    // anything or running a cycle.
    if (info->GetId() != CSignal::kChanged)
        return;
    NotifyUnit(ParamAOut0);
    NotifyUnit(ParamAOut1);
    m_aout0Fraction = m_output4.ToFraction(m_aout0);
    m_aout1Fraction = m_output5.ToFraction(m_aout1);
    MarkChanged(ParamAOut0);
    MarkChanged(ParamAOut1);
    RunUpdateCycle();
}

// Keeps m_input0 current for FeedbackSetPoint. The cycle runs even if the output fraction has not
// moved, because the input's own scale may have.
void CMeassureSystem::OnInputSignalChanged(CEventInfo* info)
{
    const CSignal* signal = info->As(CSignal::kChanged);
    if (!signal)
        return;
    m_input0 = *signal;
    if (info->GetId() != CSignal::kChanged)
        return;
    // The mapping reassigns input 0 on every mask write; only a fraction that moves is news.
    const double fraction = m_output4.ToFraction(m_aout0);
    if (fraction != m_aout0Fraction) {
        m_aout0Fraction = fraction;
        MarkChanged(ParamAOut0);
    }
    RunUpdateCycle();
}

void CMeassureSystem::WriteGlobalInfo(CDataSet* set)
{
    if (!set)
        return;
    set->SelectGroup("Global");
    set->SetInfo("ScanHead", CStringValue(GetSystemName()));
    if (m_headType == HeadTypeDfm6 || m_headType == HeadTypeDfm7) {
        // A mode without a name writes no "OpMode" entry.
        if (const char* name = OpModeName(m_spmMode))
            set->SetInfo("OpMode", name);
    }
    set->SetInfo("Mapping", CStringValue(GetFileNameOfPath(GetCalibrationFile())));
}
