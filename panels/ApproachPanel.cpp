#include "panels/ApproachPanel.h"

#include "control/TipApproach.h"
#include "core/AppServices.h"
#include "core/PanelManager.h"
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

CApproachPanel::CApproachPanel(CFxBlock* block, CWnd* parent) : CPanel(IDD, parent), m_block(block)
{
    RegisterTemplate();
    Create();
}

CApproachPanel::~CApproachPanel()
{
    Unlisten();
}

BOOL CApproachPanel::ReadIni(CProfileSection*, CStringValue)
{
    return TRUE;
}

BOOL CApproachPanel::WriteIni(CProfileSection*, CStringValue)
{
    return TRUE;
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
    if (m_block) {
        m_block->AddListener(CEventListener(this, &CApproachPanel::OnBlockNotify));
        m_listening = TRUE;
    }
    CAppServices* app = GetAppServices();
    if (app && app->GetFxPanels() && m_block)
        app->GetFxPanels()->AddPanel(this, m_block->GetKind());
    return TRUE;
}

void CApproachPanel::OnBlockNotify(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyDestroyed) {
        m_listening = FALSE;
        m_block = nullptr;
    } else if (info->GetId() == CTipApproach::NotifyStatus) {
        SetDlgItemText(IDC_STATUS, CTipApproach::StatusText(static_cast<int>(info->GetParam())));
    }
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
    Unlisten();
    // The notice goes with the panel, told first that its owner no longer waits for it.
    if (CFreqErrorDlg* dialog = m_freqErrorDlg) {
        m_freqErrorDlg = nullptr;
        dialog->ReleaseOwner();
        dialog->DestroyWindow();
    }
    CPanel::OnDestroy();
}

void CApproachPanel::Unlisten()
{
    if (m_listening && m_block)
        m_block->RemoveListener(CEventListener(this, &CApproachPanel::OnBlockNotify));
    m_listening = FALSE;
}
