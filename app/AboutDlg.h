// CAboutDlg: "About Veltrion Tessaro", modal: the program, its version, the electronics' serial
// number and the maker's contact lines. Without a MeassureSystem block the template's texts stay.
#pragma once

#include "platform/Dialog.h"

class CAboutDlg : public CDialog
{
public:
    static constexpr UINT IDD = 100;
    enum : int
    {
        IDC_SYSTEM = 1165,
        IDC_SERIAL = 1166,
        IDC_VERSION = 1167,
        IDC_ICON = 1168,
        IDC_CONTACT = 1169,
    };

    explicit CAboutDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
