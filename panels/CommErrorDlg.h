// CCommErrorDlg: the modeless notice "Tessaro communication error" that the device link shows
// when the electronics stop answering. It offers to try again, to switch to the simulator or to
// configure the serial port. The window owns the object: it deletes itself once its window is
// destroyed, so the link only destroys the window and forgets it.
#pragma once

#include "comm/CommErrorNotice.h"
#include "platform/Dialog.h"

class CDeviceLink;
class CST9Device;

class CCommErrorDlg : public CDialog, public CCommErrorNotice
{
public:
    static constexpr UINT IDD = 174;
    enum : int
    {
        IDC_ICON = 1300,
        IDC_HELP_TEXT = 1304,
        IDC_START_SIMULATION = 1222,
        IDC_TRY_AGAIN = 1223,
        IDC_CONFIG_PORT = 1224,
    };
    // The main menu's "Config COM Po&rt..." command, posted to the main window.
    static constexpr UINT kConfigPortCommand = 32863;

    // Keeps the link, creates the dialog, centres and shows it at once. Without a window (the
    // creation failed) the object is the caller's to delete.
    CCommErrorDlg(CWnd* parent, CDeviceLink* device);

    // The notice maker of the device link (CST9Device::SetDefaultNoticeCreator): NULL when the
    // window cannot be made.
    static CCommErrorNotice* CreateNotice(CWnd* parent, CST9Device* device);

    // The help line, static 1304.
    void SetHelpText(const CString& text) override;
    CWnd* GetNoticeWnd() override { return this; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Enter, Escape and the close box: all of them try again.
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    // Resends the link's current job, which closes the notice; with no job the notice just
    // closes.
    void TryAgain();

    CDeviceLink* m_device;
};
