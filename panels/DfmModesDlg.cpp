/*
 * Edits the dynamic-mode settings held by the feedback block and one analog output of the
 * measuring system, and runs the operating-point search from the same window. OnInitDialog fills
 * the controls, subscribes to the feedback block and keeps a snapshot for Cancel. During a search
 * the block's events lock the button and bring the results into the fields. OnOK writes the edits,
 * OnCancel writes the snapshot back, and both stop following the block before the dialog ends. The
 * order matters throughout: fields are read before blocks are written, since a write can cause
 * notices.
 */
#include "panels/DfmModesDlg.h"

#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Signal.h"
#include "panels/DfmAdvancedDlg.h"
#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/Static.h"

namespace
{
// The span of a signed 32-bit value. It serves as a wide limit for fields whose real range is
// known only from the calibration.
constexpr double kLongMin = -2147483648.0;
constexpr double kLongMax = 2147483647.0;
// The degree sign as the single byte 0xB0 of the Western Windows code page, not as UTF-8.
constexpr const char* kDegree = "\xB0";
// The calibration's signals the dialog shows: the lever's amplitude and phase, the drive
// amplitude and the tip potential.
constexpr int kLeverAmpInput = 4;
constexpr int kLeverPhaseInput = 5;
constexpr int kDriveAmplitudeOutput = 8;
// The same number as kLeverAmpInput, without a clash: inputs and outputs are counted separately
// and read through GetInputSignal and GetOutputSignal.
constexpr int kTipPotentialOutput = 4;

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CDfmModesDlg::IDD))
        return;
    using D = CDfmModesDlg;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    constexpr DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
    // The frequency and phase rows start disabled. EnableByHead opens them for the heads that have
    // them, so they stay locked when there is no measuring system.
    static const SDialogItem items[] = {
        {"Button", "Dynamic force mode settings ", 0xFFFF, 4, 5, 197, 62, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Free Operating &Amplitude", D::IDC_AMPLITUDE_LABEL, 9, 16, 86, 17, label},
        {"Edit", "", D::IDC_AMPLITUDE, 96, 18, 58, 12, edit | WS_GROUP},
        {"Static", "Operating &Frequency", D::IDC_FREQUENCY_LABEL, 9, 35, 86, 8, label | WS_DISABLED},
        {"Edit", "", D::IDC_FREQUENCY, 96, 33, 55, 12, edit | WS_DISABLED},
        {"Button", "A&uto.set", D::IDC_AUTO_FREQUENCY, 153, 34, 51, 10, check | WS_DISABLED},
        {"Static", "Reference &Phase", D::IDC_PHASE_LABEL, 9, 50, 86, 8, label | WS_DISABLED},
        {"Edit", "", D::IDC_PHASE, 96, 48, 55, 12, edit | WS_DISABLED},
        {"Button", "Auto.s&et", D::IDC_AUTO_PHASE, 153, 49, 51, 10, check | WS_DISABLED},
        {"Button", "Force modulation mode settings", D::IDC_MOD_GROUP, 4, 71, 197, 56, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Modulation Amp.", D::IDC_MOD_AMPLITUDE_LABEL, 9, 85, 86, 8, label},
        {"Edit", "", D::IDC_MOD_AMPLITUDE, 96, 83, 58, 12, edit},
        {"Static", "Modulation Frq.", D::IDC_MOD_FREQUENCY_LABEL, 9, 100, 86, 8, label},
        {"Edit", "", D::IDC_MOD_FREQUENCY, 96, 98, 58, 12, edit},
        {"Static", "Input", D::IDC_MOD_INPUT_LABEL, 9, 114, 86, 8, SS_LEFT},
        {"ComboBox", "", D::IDC_MOD_INPUT, 96, 112, 58, 40, CBS_DROPDOWNLIST | WS_TABSTOP | WS_DISABLED},
        {"Button", "Operating point search", 0xFFFF, 4, 131, 197, 38, BS_GROUPBOX | WS_VISIBLE},
        {"Button", "&Display results of operating point adjustment", D::IDC_SHOW_RESULTS, 6, 142, 198, 10,
         check | WS_GROUP},
        {"Button", "&Readjust operating point ...", D::IDC_START_CALREFFRQ, 9, 154, 126, 12,
         BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "DAC Output", 0xFFFF, 4, 172, 197, 22, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Output", D::IDC_OUTPUT_LABEL, 9, 181, 86, 8, label},
        {"Edit", "", D::IDC_OUTPUT, 96, 179, 58, 12, edit | WS_GROUP},
        {"Button", "&Cancel", IDCANCEL, 4, 198, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "Ad&vanced...", D::IDC_ADVANCED, 77, 198, 52, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 151, 198, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CDfmModesDlg::IDD, "DFM Modes Configuration", 0, 0, 205, 215,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}

// The block must not be null; each caller has tested it before.
CFxValue Value(CFxBlock* block, int id)
{
    CFxValue value(0L);
    return block->GetValue(value, id);
}
} // namespace

CDfmModesDlg::CDfmModesDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CDfmModesDlg::~CDfmModesDlg()
{
    // The window goes here, while this class still handles its destruction.
    DestroyWindow();
    // Also covers a dialog that never had a window and so got no OnDestroy. StopFollowing can run
    // several times for one dialog: on OK or Cancel, on destruction and here.
    StopFollowing();
}

void CDfmModesDlg::Enable(int id, BOOL enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

BOOL CDfmModesDlg::OnInitDialog()
{
    // Both amplitude fields start without a unit and with the widest limits; FillFromBlocks
    // narrows them once it knows the signals.
    m_amplitude.Attach(IDC_AMPLITUDE, this, 0.0, "", 0, 0.1, 0, kLongMin, kLongMax, TRUE);
    m_frequency.Attach(IDC_FREQUENCY, this, 0.0, "Hz", 0, 10.0, 0, 0.0, kLongMax, TRUE);
    m_phase.Attach(IDC_PHASE, this, 0.0, kDegree, 3, 1.0, 0, 0.0, 360.0, TRUE);
    m_output.Attach(IDC_OUTPUT, this, 0.0, "V", 3, 0.1, 0, kLongMin, kLongMax, TRUE);
    m_modFrequency.Attach(IDC_MOD_FREQUENCY, this, 0.0, "Hz", 0, 10.0, 0, 0.0, kLongMax, TRUE);
    m_modAmplitude.Attach(IDC_MOD_AMPLITUDE, this, 0.0, "", 0, 0.1, 0, kLongMin, kLongMax, TRUE);
    const BOOL result = CDialog::OnInitDialog();
    m_startedHere = FALSE;
    FillFromBlocks();
    // The snapshot is taken from the controls and must come after FillFromBlocks; taken earlier,
    // Cancel would write the fields' starting values into the block.
    m_savedShowResults = IsDlgButtonChecked(IDC_SHOW_RESULTS) == BST_CHECKED;
    m_savedAmplitude = m_amplitude.GetValue();
    m_savedFrequency = m_frequency.GetValue();
    m_savedPhase = m_phase.GetValue();
    CenterWindow();
    return result;
}

// Loads the controls from whichever blocks exist. Either block may be missing: without the
// feedback block its fields stay unfilled and nothing is followed, and without the measuring
// system the head-dependent part and the output are left out.
void CDfmModesDlg::FillFromBlocks()
{
    CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl);
    CFxBlock* system = FindFxBlock(CFxBlock::kMeassureSystem);
    // The cast of a null block gives null, so a missing measuring system also means no
    // calibration, and the fields keep the formats from Attach.
    const auto* measure = dynamic_cast<CMeassureSystem*>(system);
    const CScanHeadCalibration* calibration = measure ? measure->GetCalibration() : nullptr;
    CSignal leverAmp, leverPhase, drive, tip;
    if (calibration) {
        calibration->GetInputSignal(leverAmp, kLeverAmpInput);
        calibration->GetInputSignal(leverPhase, kLeverPhaseInput);
        calibration->GetOutputSignal(drive, kDriveAmplitudeOutput);
        calibration->GetOutputSignal(tip, kTipPotentialOutput);
        // Unit and range are set before the values below are loaded. The range runs from 0 to the
        // signal's full scale, so a full scale of 10 allows entries from 0 to 10.
        m_amplitude.SetFormat(leverAmp.GetUnit(), 3, 0.1, 0, 0.0, leverAmp.GetFullScaleValue());
        m_modAmplitude.SetFormat(drive.GetUnit(), 3, 0.1, 0, 0.0, drive.GetFullScaleValue());
        // The ampersand makes the first letter of the signal's name the label's access key: a
        // signal named "Tip" gives "&Tip", and Alt+T leads to the output field.
        SetDlgItemText(IDC_OUTPUT_LABEL, "&" + CString(tip.GetDisplayName()));
    }
    if (feedback) {
        m_amplitude.SetValue(Value(feedback, CFeedbackControl::ParamDynamicAmp).GetDouble());
        m_frequency.SetValue(Value(feedback, CFeedbackControl::ParamRefFrq).GetDouble());
        m_phase.SetValue(Value(feedback, CFeedbackControl::ParamRefPhase).GetDouble());
        m_modFrequency.SetValue(Value(feedback, CFeedbackControl::ParamForceModFrq).GetDouble());
        m_modAmplitude.SetValue(Value(feedback, CFeedbackControl::ParamForceModAmp).GetDouble());
        CheckDlgButton(IDC_AUTO_FREQUENCY, Value(feedback, CFeedbackControl::ParamAutoCalFrqPeak).GetLong() ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_AUTO_PHASE, Value(feedback, CFeedbackControl::ParamAutoCalPhase).GetLong() ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SHOW_RESULTS, Value(feedback, CFeedbackControl::ParamCalRefPlotGraph).GetLong() ? BST_CHECKED : BST_UNCHECKED);
        // Set before the subscriptions, because OnBlockEvent drops whatever arrives while this is
        // null.
        m_followed = feedback;
        m_notices.Subscribe(feedback, CEventListener(this, &CDfmModesDlg::OnBlockNotice));
        m_events.Subscribe(feedback, CFxBlock::EventChannel(), kFollowedEvents,
                           CEventListener(this, &CDfmModesDlg::OnBlockEvent));
    }
    if (!system)
        return;
    const LONG headType = Value(system, CMeassureSystem::ParamHeadType).GetLong();
    // Must follow the loading of the check boxes above, since EnableByHead reads them to decide
    // whether the frequency and phase fields are open.
    EnableByHead(headType);
    if (headType == CMeassureSystem::HeadTypeDfm6 || headType == CMeassureSystem::HeadTypeDfm7) {
        auto* input = static_cast<CComboBox*>(GetDlgItem(IDC_MOD_INPUT));
        input->ResetContent();
        input->AddString(leverAmp.GetDisplayName());
        // The row number is the value stored in ParamForceModCh2Signal, so the order of the rows
        // must not change: row 0 is the lever amplitude, row 1 the lever phase, which is offered
        // only with a Dfm7 head.
        if (headType == CMeassureSystem::HeadTypeDfm7)
            input->AddString(leverPhase.GetDisplayName());
        // Without a feedback block -1 leaves the list with no selection.
        input->SetCurSel(feedback ? static_cast<int>(Value(feedback, CFeedbackControl::ParamForceModCh2Signal).GetLong()) : -1);
    }
    CString unit;
    m_output.SetUnit(system->GetUnit(unit, CMeassureSystem::ParamAOut0, 0));
    m_output.SetValue(Value(system, CMeassureSystem::ParamAOut0).GetDouble());
}

// Opens the controls the head supports: the frequency row for Dfm6 and Dfm7, the phase row and
// force modulation for Dfm7 only. Any other head keeps the state of the template.
void CDfmModesDlg::EnableByHead(LONG headType)
{
    if (headType != CMeassureSystem::HeadTypeDfm6 && headType != CMeassureSystem::HeadTypeDfm7)
        return;
    Enable(IDC_AUTO_FREQUENCY, TRUE);
    Enable(IDC_FREQUENCY_LABEL, TRUE);
    // A checked automatic box locks the typed value. With the box checked the field is disabled
    // while its label stays enabled.
    Enable(IDC_FREQUENCY, IsDlgButtonChecked(IDC_AUTO_FREQUENCY) != BST_CHECKED);
    if (headType == CMeassureSystem::HeadTypeDfm7) {
        Enable(IDC_AUTO_PHASE, TRUE);
        Enable(IDC_PHASE_LABEL, TRUE);
        Enable(IDC_PHASE, IsDlgButtonChecked(IDC_AUTO_PHASE) != BST_CHECKED);
    }
    // Force modulation needs the phase head.
    const BOOL modulation = headType == CMeassureSystem::HeadTypeDfm7;
    for (const int id : {static_cast<int>(IDC_MOD_GROUP), static_cast<int>(IDC_MOD_FREQUENCY),
                         static_cast<int>(IDC_MOD_AMPLITUDE), static_cast<int>(IDC_MOD_FREQUENCY_LABEL),
                         static_cast<int>(IDC_MOD_AMPLITUDE_LABEL), static_cast<int>(IDC_MOD_INPUT_LABEL),
                         static_cast<int>(IDC_MOD_INPUT)})
        Enable(id, modulation);
}

BOOL CDfmModesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only clicks are handled here; changes in the edits and the list go to the base.
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_AUTO_FREQUENCY:
        // The click only locks or opens the field. The block learns of the automatic setting on
        // OK, so Cancel has nothing to restore for it.
        Enable(IDC_FREQUENCY, IsDlgButtonChecked(IDC_AUTO_FREQUENCY) != BST_CHECKED);
        return TRUE;
    case IDC_AUTO_PHASE:
        Enable(IDC_PHASE, IsDlgButtonChecked(IDC_AUTO_PHASE) != BST_CHECKED);
        return TRUE;
    case IDC_SHOW_RESULTS:
        // This box acts at once, without waiting for OK, which is why its first state is in the
        // snapshot and OnCancel may have to write it back.
        if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl))
            feedback->SetValue(CFeedbackControl::ParamCalRefPlotGraph,
                               CFxValue(IsDlgButtonChecked(IDC_SHOW_RESULTS) == BST_CHECKED));
        return TRUE;
    case IDC_START_CALREFFRQ:
        Readjust();
        return TRUE;
    case IDC_ADVANCED: {
        // The nested dialog writes its settings on its own OK. They are not part of this dialog's
        // snapshot, so a later Cancel here leaves them in the block.
        CDfmAdvancedDlg advanced(this);
        advanced.DoModal();
        return TRUE;
    }
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CDfmModesDlg::Readjust()
{
    // Locks the button against a second start while a search runs; EventCalRefFrqEnd opens it
    // again.
    Enable(IDC_START_CALREFFRQ, FALSE);
    // Set before the trigger, so that a search failing during that call already counts as this
    // dialog's own.
    m_startedHere = TRUE;
    // All three are read before the first write, as in OnOK. They are sent whether edited or not,
    // so the search starts from what the window shows.
    const double amplitude = m_amplitude.GetValue();
    const double frequency = m_frequency.GetValue();
    const double phase = m_phase.GetValue();
    if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl)) {
        feedback->SetValue(CFeedbackControl::ParamDynamicAmp, CFxValue(amplitude));
        feedback->SetValue(CFeedbackControl::ParamRefFrq, CFxValue(frequency));
        feedback->SetValue(CFeedbackControl::ParamRefPhase, CFxValue(phase));
        // Comes after the three writes, so that the block already holds the displayed values when
        // the command arrives.
        feedback->Trigger(CommandStartCalRefFrq);
    }
}

void CDfmModesDlg::OnOK()
{
    // Every edit is read before anything is written: the blocks' notices during the writes
    // must not overwrite what the operator typed.
    const bool outputEdited = m_output.IsModified();
    const double output = m_output.GetValue();
    const bool amplitudeEdited = m_amplitude.IsModified();
    const double amplitude = m_amplitude.GetValue();
    const bool frequencyEdited = m_frequency.IsModified();
    const double frequency = m_frequency.GetValue();
    const bool phaseEdited = m_phase.IsModified();
    const double phase = m_phase.GetValue();
    const bool modFrequencyEdited = m_modFrequency.IsModified();
    const double modFrequency = m_modFrequency.GetValue();
    const bool modAmplitudeEdited = m_modAmplitude.IsModified();
    const double modAmplitude = m_modAmplitude.GetValue();
    const bool autoFrequency = IsDlgButtonChecked(IDC_AUTO_FREQUENCY) == BST_CHECKED;
    const bool autoPhase = IsDlgButtonChecked(IDC_AUTO_PHASE) == BST_CHECKED;
    const bool showResults = IsDlgButtonChecked(IDC_SHOW_RESULTS) == BST_CHECKED;
    const auto* input = static_cast<CComboBox*>(GetDlgItem(IDC_MOD_INPUT));
    // The row index as filled by FillFromBlocks; -1 stands for no selection or no list.
    const long inputSignal = input ? input->GetCurSel() : -1;

    if (CFxBlock* system = FindFxBlock(CFxBlock::kMeassureSystem); system && outputEdited)
        system->SetValue(CMeassureSystem::ParamAOut0, CFxValue(output));
    if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl)) {
        // Only edited fields are written. An untouched one does not overwrite a value that the
        // block has changed since the dialog was filled.
        if (amplitudeEdited)
            feedback->SetValue(CFeedbackControl::ParamDynamicAmp, CFxValue(amplitude));
        if (frequencyEdited)
            feedback->SetValue(CFeedbackControl::ParamRefFrq, CFxValue(frequency));
        if (phaseEdited)
            feedback->SetValue(CFeedbackControl::ParamRefPhase, CFxValue(phase));
        feedback->SetValue(CFeedbackControl::ParamAutoCalFrqPeak, CFxValue(autoFrequency));
        feedback->SetValue(CFeedbackControl::ParamAutoCalPhase, CFxValue(autoPhase));
        feedback->SetValue(CFeedbackControl::ParamCalRefPlotGraph, CFxValue(showResults));
        // Triggered after the typed phase and the automatic flags are stored, so the command finds
        // the new settings in the block.
        if (autoPhase)
            feedback->Trigger(CommandStartCalRefPhase);
        if (modFrequencyEdited)
            feedback->SetValue(CFeedbackControl::ParamForceModFrq, CFxValue(modFrequency));
        if (modAmplitudeEdited)
            feedback->SetValue(CFeedbackControl::ParamForceModAmp, CFxValue(modAmplitude));
        feedback->SetValue(CFeedbackControl::ParamForceModCh2Signal, CFxValue(inputSignal));
    }
    // Ends the following before the dialog closes, so events of a phase search just started no
    // longer reach its fields.
    StopFollowing();
    EndDialog(IDOK);
}

void CDfmModesDlg::OnCancel()
{
    // What this dialog and a search started from it changed goes back.
    if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl)) {
        // Both sides are reduced to true or false before the comparison, so any nonzero setting
        // counts as on.
        if ((Value(feedback, CFeedbackControl::ParamCalRefPlotGraph).GetLong() != 0) != (m_savedShowResults != FALSE))
            feedback->SetValue(CFeedbackControl::ParamCalRefPlotGraph, CFxValue(m_savedShowResults != FALSE));
        const std::pair<int, double> saved[] = {{CFeedbackControl::ParamDynamicAmp, m_savedAmplitude},
                                                {CFeedbackControl::ParamRefFrq, m_savedFrequency},
                                                {CFeedbackControl::ParamRefPhase, m_savedPhase}};
        // Each value is written only if it differs, so a Cancel after no change causes no writes.
        // If the frequency was 75000 at the start and a search moved it to 75120, 75000 is written
        // back.
        for (const auto& [id, value] : saved)
            if (Value(feedback, id).GetDouble() != value)
                feedback->SetValue(id, CFxValue(value));
    }
    StopFollowing();
    CDialog::OnCancel();
}

void CDfmModesDlg::OnDestroy()
{
    // Covers a window that is destroyed without OK or Cancel.
    StopFollowing();
    CDialog::OnDestroy();
}

void CDfmModesDlg::StopFollowing()
{
    // Cleared first, so an event arriving before both subscriptions have ended is ignored.
    m_followed = nullptr;
    m_events.Reset();
    m_notices.Reset();
}

// Keeps the window in step with a search, whether started here or elsewhere. Start and end switch
// the button; the two peak events only deal with values.
void CDfmModesDlg::OnBlockEvent(CEventInfo* info)
{
    CFxBlock* feedback = m_followed;
    if (!feedback)
        return;
    switch (info->GetId()) {
    case CFeedbackControl::EventCalRefFrqStart:
        Enable(IDC_START_CALREFFRQ, FALSE);
        break;
    case CFeedbackControl::EventCalRefFrqPeakFound:
        // The search leaves its result in the block, so both fields are loaded from there. A
        // following Readjust then starts from the values found.
        m_frequency.SetValueNotify(Value(feedback, CFeedbackControl::ParamRefFrq).GetDouble());
        m_phase.SetValueNotify(Value(feedback, CFeedbackControl::ParamRefPhase).GetDouble());
        break;
    case CFeedbackControl::EventCalRefFrqPeakNotFound:
        // Only a search of this dialog gets the dialog's values back.
        if (m_startedHere) {
            // The fields still show what Readjust sent, or a later edit, because a failed search
            // does not load them. Both are read before the first write, so a notice caused by the
            // frequency cannot alter the phase to be restored.
            const double frequency = m_frequency.GetValue();
            const double phase = m_phase.GetValue();
            feedback->SetValue(CFeedbackControl::ParamRefFrq, CFxValue(frequency));
            feedback->SetValue(CFeedbackControl::ParamRefPhase, CFxValue(phase));
        }
        break;
    case CFeedbackControl::EventCalRefFrqEnd:
        Enable(IDC_START_CALREFFRQ, TRUE);
        break;
    default:
        break;
    }
}

// With m_followed null, OnBlockEvent does nothing. OnOK, OnCancel and Readjust do not depend on
// it: each looks the block up again and skips its writes to it when it is gone.
void CDfmModesDlg::OnBlockNotice(CEventInfo* info)
{
    // A block at its end has already dropped every subscription.
    if (info->GetId() == CFxBlock::NotifyDestroyed)
        m_followed = nullptr;
}
