#include "panels/ApproachPanel.h"

#include "control/TipApproach.h"
#include "panels/FreqErrorDlg.h"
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

void CApproachPanel::ShowFreqErrorDlg()
{
    if (!m_freqErrorDlg) {
        auto* dialog = new CFreqErrorDlg(this);
        if (!dialog->GetSafeHwnd()) {
            delete dialog;
            return;
        }
        m_freqErrorDlg = dialog;
    }
    m_freqErrorDlg->ShowWindow(SW_SHOW);
}

void CApproachPanel::OnFreqErrorDlgGone(CFreqErrorDlg* dialog)
{
    if (m_freqErrorDlg == dialog)
        m_freqErrorDlg = nullptr;
}

void CApproachPanel::OnDestroy()
{
    // The notice goes with the panel, told first that its owner no longer waits for it.
    if (CFreqErrorDlg* dialog = m_freqErrorDlg) {
        m_freqErrorDlg = nullptr;
        dialog->ReleaseOwner();
        dialog->DestroyWindow();
    }
    CBlockPanel::OnDestroy();
}
