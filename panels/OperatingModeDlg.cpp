/*
 * Lets the operator choose the measuring mode, offering only what the mounted head supports.
 * OnInitDialog copies head type, mode and external-input state from the block, UpdateControls
 * derives the enabled and checked buttons from them, and OnCommand records clicks in m_mode. The
 * block is changed only in OnOK, so Cancel leaves it untouched.
 */
#include "panels/OperatingModeDlg.h"

#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "platform/Button.h"

namespace
{
constexpr DWORD kDisabled = WS_DISABLED;

void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(COperatingModeDlg::IDD))
        return;
    // The controls for modes start disabled, and UpdateControls enables those that fit the head.
    // The external-input box lacks WS_VISIBLE, yet its check state still limits the modes and is
    // written back by OnOK.
    static const SDialogItem items[] = {
        {"Button", "Select an operating mode ", COperatingModeDlg::IDC_MODE_GROUP, 7, 7, 132, 82,
         BS_GROUPBOX | kDisabled | WS_VISIBLE},
        {"Button", "&Static force mode", COperatingModeDlg::IDC_STATIC_FORCE, 15, 21, 118, 10,
         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | kDisabled | WS_VISIBLE},
        {"Button", "&Dynamic force mode", COperatingModeDlg::IDC_DYNAMIC_FORCE, 15, 35, 118, 10,
         BS_AUTORADIOBUTTON | kDisabled | WS_VISIBLE},
        {"Button", "&Phase contrast mode", COperatingModeDlg::IDC_PHASE_CONTRAST, 15, 49, 118, 10,
         BS_AUTORADIOBUTTON | kDisabled | WS_VISIBLE},
        {"Button", "&Force modulation mode", COperatingModeDlg::IDC_FORCE_MODULATION, 15, 63, 118, 10,
         BS_AUTORADIOBUTTON | kDisabled | WS_VISIBLE},
        {"Button", "&Use external Ch2 Input", COperatingModeDlg::IDC_EXTERNAL_INPUT, 15, 76, 118, 10,
         BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP | kDisabled},
        {"Button", "&OK", IDOK, 146, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 146, 25, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({COperatingModeDlg::IDD, "Operating Mode", 0, 0, 203, 96,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}

struct SModeButton
{
    int id;
    int mode;
};
// Links each radio button to its mode, read one way to record a click and the other way to check
// the button of the current mode.
constexpr SModeButton kModeButtons[] = {
    {COperatingModeDlg::IDC_STATIC_FORCE, CMeassureSystem::ModeStatic},
    {COperatingModeDlg::IDC_DYNAMIC_FORCE, CMeassureSystem::ModeDynamic},
    {COperatingModeDlg::IDC_PHASE_CONTRAST, CMeassureSystem::ModePhaseContrast},
    {COperatingModeDlg::IDC_FORCE_MODULATION, CMeassureSystem::ModeForceModulation},
};
} // namespace

COperatingModeDlg::COperatingModeDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

// The external-input box must be set before UpdateControls runs, because that method reads the box
// itself rather than a member.
BOOL COperatingModeDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        CFxValue value = CFxValue::None();
        CheckDlgButton(IDC_EXTERNAL_INPUT, block->GetValue(value, CMeassureSystem::ParamEnableAIn2).GetLong() ? BST_CHECKED : BST_UNCHECKED);
        m_headType = block->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
        m_mode = static_cast<int>(block->GetValue(value, CMeassureSystem::ParamSPMMode).GetLong());
    }
    UpdateControls();
    CenterWindow();
    return result;
}

void COperatingModeDlg::Enable(int id, BOOL enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

// Afm heads get static force only, Dfm6 adds dynamic force, and Dfm7 gets all four modes and the
// external input. Other head types leave the whole group disabled.
void COperatingModeDlg::UpdateControls()
{
    const bool staticHead = m_headType == CMeassureSystem::HeadTypeAfm || m_headType == CMeassureSystem::HeadTypeDfm6;
    const bool fullHead = m_headType == CMeassureSystem::HeadTypeDfm7;
    Enable(IDC_MODE_GROUP, staticHead || fullHead);
    Enable(IDC_STATIC_FORCE, staticHead || fullHead);
    Enable(IDC_DYNAMIC_FORCE, m_headType == CMeassureSystem::HeadTypeDfm6 || fullHead);
    Enable(IDC_PHASE_CONTRAST, fullHead);
    Enable(IDC_FORCE_MODULATION, fullHead);
    Enable(IDC_EXTERNAL_INPUT, fullHead);
    // CheckDlgButton changes just the button it names, so all four are cleared before one is
    // checked.
    for (const SModeButton& button : kModeButtons)
        CheckDlgButton(button.id, BST_UNCHECKED);
    // The external input takes channel 2, which phase contrast and force modulation need.
    if (IsDlgButtonChecked(IDC_EXTERNAL_INPUT) == BST_CHECKED) {
        // With phase contrast chosen and the external input checked, the mode becomes dynamic
        // force. Unchecking the box later enables the two modes again but does not bring the
        // earlier choice back.
        if (m_mode == CMeassureSystem::ModePhaseContrast || m_mode == CMeassureSystem::ModeForceModulation)
            m_mode = CMeassureSystem::ModeDynamic;
        Enable(IDC_PHASE_CONTRAST, FALSE);
        Enable(IDC_FORCE_MODULATION, FALSE);
    }
    // Static force is the button checked when m_mode matches no entry of the table.
    int selected = IDC_STATIC_FORCE;
    for (const SModeButton& button : kModeButtons)
        if (button.mode == m_mode)
            selected = button.id;
    CheckDlgButton(selected, BST_CHECKED);
}

// The radio buttons are automatic and move their own mark, so a click needs only m_mode updated.
// The external input changes which modes are allowed and needs the full UpdateControls.
BOOL COperatingModeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == IDC_EXTERNAL_INPUT) {
            UpdateControls();
            return TRUE;
        }
        for (const SModeButton& button : kModeButtons) {
            if (button.id == id) {
                m_mode = button.mode;
                return TRUE;
            }
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The block is looked up again, since it may have gone while the dialog was open; in that case
// nothing is written and the dialog still closes with IDOK.
void COperatingModeDlg::OnOK()
{
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        block->SetValue(CMeassureSystem::ParamEnableAIn2, CFxValue(IsDlgButtonChecked(IDC_EXTERNAL_INPUT) == BST_CHECKED));
        block->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(static_cast<long>(m_mode)));
    }
    EndDialog(IDOK);
}
