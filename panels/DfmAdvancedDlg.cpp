/*
 * Edits five settings of the operating-frequency search in one modal round trip. OnInitDialog
 * binds the entry fields to their controls and loads them from the feedback block; OnOK reads all
 * controls and writes the values back. The dialog keeps no pointer to the block between the two,
 * and Cancel has nothing to undo because nothing is written before OK.
 */
#include "panels/DfmAdvancedDlg.h"

#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
// The largest signed 32-bit value, used as the upper limit of both frequency fields.
constexpr double kLongMax = 2147483647.0;

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CDfmAdvancedDlg::IDD))
        return;
    using D = CDfmAdvancedDlg;
    constexpr DWORD label = SS_LEFT | WS_VISIBLE;
    constexpr DWORD edit = WS_BORDER | WS_TABSTOP | WS_VISIBLE;
    static const SDialogItem items[] = {
        {"Button", "Operating frequency search range ", 0xFFFF, 7, 7, 187, 46, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "&Start Frequency", 0xFFFF, 14, 21, 90, 8, label},
        {"Edit", "", D::IDC_START_FREQUENCY, 110, 19, 76, 12, edit | WS_GROUP},
        {"Static", "&End Frequency", 0xFFFF, 14, 36, 90, 8, label},
        {"Edit", "", D::IDC_END_FREQUENCY, 110, 34, 76, 12, edit},
        {"Button", "Auto. operating frequency search parameters ", 0xFFFF, 7, 57, 187, 55, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Frequency &increment", 0xFFFF, 14, 71, 90, 8, label},
        {"Edit", "", D::IDC_FREQUENCY_STEP, 110, 69, 76, 12, edit},
        {"Static", "Amplitude &Reduction", 0xFFFF, 14, 86, 90, 8, label},
        {"Edit", "", D::IDC_PEAK_REDUCE, 110, 84, 76, 12, edit},
        {"Button", "Set operating point to &upper side band", D::IDC_UPPER_SIDE, 14, 99, 172, 10,
         BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 7, 116, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 144, 116, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CDfmAdvancedDlg::IDD, "Avanced DFM Configuration", 0, 0, 201, 134,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}

// Reads one parameter of a block. The block must not be null, so callers test the result of
// FindFxBlock first.
CFxValue Value(CFxBlock* block, int id)
{
    CFxValue value(0L);
    return block->GetValue(value, id);
}
} // namespace

CDfmAdvancedDlg::CDfmAdvancedDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

BOOL CDfmAdvancedDlg::OnInitDialog()
{
    // The fields are bound to their controls before any value is set. Start and end run from 0 to
    // kLongMax Hz, the step from 0 to 5000 Hz and the reduction from 0 to 100 %.
    m_start.Attach(IDC_START_FREQUENCY, this, 0.0, "Hz", 0, 10000.0, 0, 0.0, kLongMax, TRUE);
    m_end.Attach(IDC_END_FREQUENCY, this, 0.0, "Hz", 0, 10000.0, 0, 0.0, kLongMax, TRUE);
    m_step.Attach(IDC_FREQUENCY_STEP, this, 0.0, "Hz", 0, 100.0, 0, 0.0, 5000.0, TRUE);
    m_reduce.Attach(IDC_PEAK_REDUCE, this, 0.0, "%", 0, 5.0, 0, 0.0, 100.0, TRUE);
    const BOOL result = CDialog::OnInitDialog();
    // Without a feedback block the dialog still opens, with the values the fields got from Attach.
    if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl)) {
        m_start.SetValue(Value(feedback, CFeedbackControl::ParamSweepStartFrq).GetDouble());
        m_end.SetValue(Value(feedback, CFeedbackControl::ParamSweepEndFrq).GetDouble());
        m_step.SetValue(Value(feedback, CFeedbackControl::ParamSweepStepFrq).GetDouble());
        m_reduce.SetValue(Value(feedback, CFeedbackControl::ParamFrqPeakReduce).GetDouble());
        CheckDlgButton(IDC_UPPER_SIDE,
                       Value(feedback, CFeedbackControl::ParamFrqPeakUpperSide).GetLong() ? BST_CHECKED : BST_UNCHECKED);
    }
    return result;
}

void CDfmAdvancedDlg::OnOK()
{
    // All read before the first write, so no notice in between changes a field.
    const double start = m_start.GetValue();
    const double end = m_end.GetValue();
    const double step = m_step.GetValue();
    const double reduce = m_reduce.GetValue();
    const bool upper = IsDlgButtonChecked(IDC_UPPER_SIDE) == BST_CHECKED;
    // The block is looked up again because it may have ended while the dialog was open; then OK
    // closes the dialog without writing.
    if (CFxBlock* feedback = FindFxBlock(CFxBlock::kFeedbackControl)) {
        // All five values are written, edited or not, unlike the DFM modes dialog, which writes
        // its entry fields on OK only when they were edited.
        feedback->SetValue(CFeedbackControl::ParamSweepStartFrq, CFxValue(start));
        feedback->SetValue(CFeedbackControl::ParamSweepEndFrq, CFxValue(end));
        feedback->SetValue(CFeedbackControl::ParamSweepStepFrq, CFxValue(step));
        feedback->SetValue(CFeedbackControl::ParamFrqPeakReduce, CFxValue(reduce));
        feedback->SetValue(CFeedbackControl::ParamFrqPeakUpperSide, CFxValue(upper));
    }
    // The dialog is ended directly, after the writes, so the caller sees the new settings in the
    // block once DoModal returns.
    EndDialog(IDOK);
}
