#include "panels/OperatingModeDlg.h"

#include "control/FxBlock.h"
#include "control/MeassureSystem.h"
#include "panels/FxBlockLookup.h"
#include "platform/Button.h"
#include "platform/DataExchange.h"
#include "platform/Edit.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(COperatingModeDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "Select an operating mode ", 0xFFFF, 7, 7, 150, 62, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "Head type", 0xFFFF, 15, 20, 60, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "", COperatingModeDlg::IDC_HEAD_TYPE, 80, 20, 70, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "&Mode", 0xFFFF, 15, 35, 60, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", COperatingModeDlg::IDC_MODE, 80, 33, 40, 12, WS_BORDER | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Use external Ch2 Input", COperatingModeDlg::IDC_EXTERNAL_INPUT, 15, 52, 130, 10,
         BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 164, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 164, 25, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({COperatingModeDlg::IDD, "Operating Mode", 0, 0, 221, 76,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

COperatingModeDlg::COperatingModeDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

BOOL COperatingModeDlg::OnInitDialog()
{
    CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem);
    CString headType;
    if (block) {
        CFxValue value = CFxValue::None();
        m_externalInput = block->GetValue(value, CMeassureSystem::ParamEnableAIn2).GetLong() ? BST_CHECKED : BST_UNCHECKED;
        m_mode = static_cast<int>(block->GetValue(value, CMeassureSystem::ParamSPMMode).GetLong());
        headType.Format("%ld", static_cast<long>(block->GetValue(value, CMeassureSystem::ParamHeadType).GetLong()));
    }
    const BOOL result = CDialog::OnInitDialog();
    SetDlgItemText(IDC_HEAD_TYPE, headType);
    for (const int id : {IDC_EXTERNAL_INPUT, IDC_MODE}) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(block != nullptr);
    }
    CenterWindow();
    return result;
}

void COperatingModeDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_EXTERNAL_INPUT, m_externalInput);
    DDX_Text(dx, IDC_MODE, m_mode);
}

void COperatingModeDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (CFxBlock* block = FindFxBlock(CFxBlock::kMeassureSystem)) {
        block->SetValue(CMeassureSystem::ParamEnableAIn2, CFxValue(m_externalInput == BST_CHECKED));
        block->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(static_cast<long>(m_mode)));
    }
    EndDialog(IDOK);
}
