#include "core/Panel.h"

#include "core/PanelManager.h"
#include "platform/Accelerator.h"
#include "platform/Icon.h"
#include "platform/WinApp.h"

CPanel::~CPanel()
{
    if (m_manager)
        m_manager->RemovePanel(this);
}

void CPanel::Show()
{
    ShowWindow(SW_SHOWNORMAL);
    BringWindowToTop();
}

CString CPanel::TakeLastError()
{
    CString text = m_lastError;
    m_lastError.Empty();
    return text;
}

BOOL CPanel::PreTranslateMessage(MSG* msg)
{
    CWnd* main = GetMainWnd();
    if (main && main != this && main->GetAcceleratorTable() &&
        TranslateAccelerator(main->GetSafeHwnd(), main->GetAcceleratorTable(), msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CPanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(LoadIcon(kIconId), TRUE);
    return TRUE;
}

void CPanel::OnOK()
{
    UpdateData(TRUE);
}

void CPanel::OnCancel()
{
    ShowWindow(SW_HIDE);
}

void CPanel::PostNcDestroy()
{
    DeleteWhenSafe();
}
