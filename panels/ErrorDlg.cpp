/*
 * Shows a small notice whose object lives as long as its window. The constructor creates and shows
 * the window, both ways of closing lead to DestroyWindow, and PostNcDestroy then frees the object,
 * so it must be allocated with new.
 */
#include "panels/ErrorDlg.h"

#include "core/ResourceIds.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CErrorDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "", CErrorDlg::IDC_ICON, 7, 7, 22, 20, SS_ICON | WS_VISIBLE},
        {"Static", "Message:", CErrorDlg::IDC_MESSAGE, 36, 7, 180, 32, SS_LEFT | WS_VISIBLE},
        {"Button", "&OK", IDOK, 86, 43, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CErrorDlg::IDD, "Tessaro Error", 0, 0, 223, 63,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CErrorDlg::CErrorDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    // Without a window there is nothing to centre or show.
    if (!Create())
        return;
    CenterWindow();
    ShowWindow(SW_SHOW);
}

BOOL CErrorDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_ICON)))
        picture->SetIcon(LoadIcon(kErrorIconId));
    return result;
}

void CErrorDlg::OnOK()
{
    // EndDialog would only hide a modeless dialog, and PostNcDestroy would not follow.
    DestroyWindow();
}

void CErrorDlg::OnCancel()
{
    DestroyWindow();
}

void CErrorDlg::PostNcDestroy()
{
    DeleteWhenSafe();
}
