// CComPortDlg: the modal "COM Port Configuration" dialog in which the device link's port
// configuration lets the operator choose COM1 to COM9. The caller sets the index before DoModal
// and reads it after IDOK (port number = index + 1).
#pragma once

#include "platform/Dialog.h"

class CComPortDlg : public CDialog
{
public:
    static constexpr UINT IDD = 199;
    enum : int
    {
        IDC_PORT_LIST = 1302,
    };
    static constexpr int kPortCount = 9;

    explicit CComPortDlg(CWnd* parent = nullptr);

    // The port dialog runner of the device link (CST9Device::SetDefaultPortDialogRunner).
    static int RunPortDialog(CWnd* parent, int& portIndex);

    // The selected port, 0-based; -1 after construction (no selection).
    int m_portIndex = -1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
