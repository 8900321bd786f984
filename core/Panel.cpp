/*
 * Gives tool windows their shared behaviour: closing hides them, and the object lives until its
 * window is finally destroyed. Destruction runs from PostNcDestroy to the destructor, which takes
 * the panel out of its manager. A derived ReadIni can call EnterSection first and read its own
 * keys only on TRUE.
 */
#include "core/Panel.h"

#include "core/AppServices.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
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
    // A panel that is itself the main window skips this step. TRUE ends the handling, so the
    // dialog never sees a key used as a shortcut.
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

BOOL CPanel::EnterSection(CProfileSection* profile, CStringValue section, const char* name)
{
    if (!profile)
        return FALSE;
    // The profile stays on this section afterwards, so the caller can read its keys directly.
    profile->SetSection(section);
    const int version = profile->GetValue("Version", "1").ToInt();
    if (version > 1) {
        SetLastError(FileVersionMessage(version, name));
        return FALSE;
    }
    return TRUE;
}
