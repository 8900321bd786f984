/*
 * Builds the error notice from a template held in code, centres it once created and puts in the
 * error icon during initialisation. The window ends its own life after the last window message, so
 * the object belongs on the heap and is not to be deleted by its owner.
 */
#include "panels/FreqErrorDlg.h"

#include "core/ResourceIds.h"
#include "panels/ApproachPanel.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CFreqErrorDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "", CFreqErrorDlg::IDC_ICON, 7, 7, 22, 20, SS_ICON | WS_VISIBLE},
        {"Static", CFreqErrorDlg::kText, CFreqErrorDlg::IDC_TEXT, 34, 6, 196, 70, SS_LEFT | WS_VISIBLE},
        {"Button", "&OK", IDOK, 93, 80, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CFreqErrorDlg::IDD, "Tessaro Calibration Error", 0, 0, 236, 100,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CFreqErrorDlg::CFreqErrorDlg(CApproachPanel* owner) : CDialog(IDD, owner), m_owner(owner)
{
    RegisterTemplate();
    if (!Create())
        return;
    CenterWindow();
}

BOOL CFreqErrorDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_ICON)))
        picture->SetIcon(LoadIcon(kErrorIconId));
    return result;
}

void CFreqErrorDlg::PostNcDestroy()
{
    // m_owner is cleared before the call, so the owner hears of the end once at most; after
    // ReleaseOwner it is not called.
    if (CApproachPanel* owner = m_owner) {
        m_owner = nullptr;
        owner->OnFreqErrorDlgGone(this);
    }
    DeleteWhenSafe();
}
