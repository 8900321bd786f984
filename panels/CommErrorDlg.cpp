/*
 * Shows a small modeless window over a failed connection and turns its buttons into calls on the
 * device link. CreateNotice builds it and returns it only if the window exists; from then on the
 * object lives until PostNcDestroy. Trying again, Enter and Escape all end in TryAgain, the
 * simulator button switches the link's transport, and the port button only posts a command to the
 * main window.
 */
#include "panels/CommErrorDlg.h"

#include "comm/ST9Device.h"
#include "core/ResourceIds.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/Static.h"
#include "platform/WinApp.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CCommErrorDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Static", "", CCommErrorDlg::IDC_ICON, 7, 7, 21, 20, SS_ICON | WS_VISIBLE},
        {"Static", "No connection to microscope!", 0xFFFF, 36, 7, 170, 8, SS_LEFT | WS_VISIBLE},
        {"Static", "Help text", CCommErrorDlg::IDC_HELP_TEXT, 36, 19, 170, 16, SS_LEFT | WS_VISIBLE},
        {"Button", "Start &Simulation", CCommErrorDlg::IDC_START_SIMULATION, 4, 40, 74, 14,
         BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Config COM Port...", CCommErrorDlg::IDC_CONFIG_PORT, 81, 40, 82, 14,
         BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Try &again", CCommErrorDlg::IDC_TRY_AGAIN, 166, 40, 43, 14,
         BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CCommErrorDlg::IDD, "Tessaro communication error", 0, 0, 213, 61,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CCommErrorDlg::CCommErrorDlg(CWnd* parent, CDeviceLink* device) : m_device(device)
{
    RegisterTemplate();
    // A failed creation leaves no window handle, which is what CreateNotice tests afterwards.
    if (!Create(IDD, parent))
        return;
    CenterWindow();
    ShowWindow(SW_SHOW);
}

CCommErrorNotice* CCommErrorDlg::CreateNotice(CWnd* parent, CST9Device* device)
{
    auto* notice = new CCommErrorDlg(parent, device);
    if (!notice->GetSafeHwnd()) {
        // Without a window no PostNcDestroy will come to delete the object, so it is deleted here.
        delete notice;
        return nullptr;
    }
    return notice;
}

void CCommErrorDlg::SetHelpText(const CString& text)
{
    SetDlgItemText(IDC_HELP_TEXT, text);
}

BOOL CCommErrorDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_ICON)))
        picture->SetIcon(LoadIcon(kErrorIconId));
    return result;
}

BOOL CCommErrorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word holds the notification code; anything but a click goes to the base.
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_TRY_AGAIN:
        TryAgain();
        return TRUE;
    case IDC_START_SIMULATION:
        // Reopening on the simulator resends the running job there, which closes the notice.
        if (m_device)
            m_device->SelectTransport(CDeviceLink::TransportSimulator, 0);
        return TRUE;
    case IDC_CONFIG_PORT:
        // Posted rather than sent, so the command runs after this click handler has returned.
        PostCommandToMainWnd(kConfigPortCommand);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CCommErrorDlg::OnOK()
{
    // The base is not called, so Enter alone does not end the dialog.
    TryAgain();
}

void CCommErrorDlg::OnCancel()
{
    TryAgain();
}

void CCommErrorDlg::PostNcDestroy()
{
    // The last call a window makes to its object, hence the place where the object gives itself
    // up.
    DeleteWhenSafe();
}

void CCommErrorDlg::TryAgain()
{
    // Only the link's own job queue knows the job to resend.
    if (auto* link = dynamic_cast<CST9Device*>(m_device))
        link->RetryCurrentJob();
}
