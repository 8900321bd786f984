#include "panels/ApproachPanel.h"

#include "control/TipApproach.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CApproachPanel::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "", CApproachPanel::IDC_STATUS, 7, 7, 128, 10, SS_LEFT | WS_VISIBLE},
    };
    RegisterDialogTemplate({CApproachPanel::IDD, "Approach Panel", 0, 0, 142, 40, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                            items});
}
} // namespace

CApproachPanel::CApproachPanel(CFxBlock* block, CWnd* parent) : CBlockPanel(IDD, block, parent)
{
    RegisterTemplate();
    Create();
}

CString CApproachPanel::GetDlgItemTextOf(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

BOOL CApproachPanel::OnInitDialog()
{
    CPanel::OnInitDialog();
    Listen();
    AddToPanelManager();
    return TRUE;
}

void CApproachPanel::OnBlockNotice(CEventInfo* info)
{
    if (info->GetId() == CTipApproach::NotifyStatus)
        SetDlgItemText(IDC_STATUS, CTipApproach::StatusText(static_cast<int>(info->GetParam())));
}
