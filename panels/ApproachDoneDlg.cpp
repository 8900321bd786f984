/*
 * Builds a small modeless dialog: the constructor registers the template, creates the window and
 * centres it, and the end of the window reports back to the owner and then deletes the object,
 * which must therefore come from new.
 */
#include "panels/ApproachDoneDlg.h"

#include "panels/ApproachPanel.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CApproachDoneDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "Approach Done !", CApproachDoneDlg::IDC_TEXT, 7, 10, 106, 10, SS_CENTER | WS_VISIBLE},
        {"Button", "&OK", IDOK, 35, 28, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CApproachDoneDlg::IDD, "Veltrion Tessaro", 0, 0, 120, 48,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CApproachDoneDlg::CApproachDoneDlg(CApproachPanel* owner) : CDialog(IDD, owner), m_owner(owner)
{
    RegisterTemplate();
    if (!Create())
        return;
    CenterWindow();
}

void CApproachDoneDlg::PostNcDestroy()
{
    if (CApproachPanel* owner = m_owner) {
        // Cleared before the call, so this notice tells its owner once at most.
        m_owner = nullptr;
        owner->OnApproachDoneDlgGone(this);
    }
    DeleteWhenSafe();
}
