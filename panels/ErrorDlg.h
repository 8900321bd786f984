// CErrorDlg: the modeless error notice "Tessaro Error": the error sign and one message. Its
// creator keeps at most one (through a CWndRef, which reads NULL once the notice is gone) and
// puts a new message into the open one. OK and the close box destroy it; the object deletes
// itself once its window is gone.
#pragma once

#include "platform/Dialog.h"

class CErrorDlg : public CDialog
{
public:
    static constexpr UINT IDD = 176;
    enum : int
    {
        IDC_ICON = 1301,
        IDC_MESSAGE = 1225,
    };

    // Creates the dialog (without a parent it belongs to the main window), centres and shows
    // it at once.
    explicit CErrorDlg(CWnd* parent = nullptr);

    void SetMessage(const char* text) { SetDlgItemText(IDC_MESSAGE, text); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
};
