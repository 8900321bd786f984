/*
 * Lets the operator pick a serial port by its row in a drop-down list. RunPortDialog passes the
 * caller's index into the dialog, OnInitDialog fills the list, and DoDataExchange carries the
 * index between m_portIndex and the selected row. The index comes back to the caller only after
 * OK.
 */
#include "panels/ComPortDlg.h"

#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    // The template is registered once per process run; later dialogs find it and return here.
    if (IsDialogTemplateRegistered(CComPortDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "Tessaro Electronics connection", 0xFFFF, 7, 7, 145, 36, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "COM Port =", 0xFFFF, 17, 22, 45, 8, SS_LEFT | WS_VISIBLE},
        {"ComboBox", "", CComPortDlg::IDC_PORT_LIST, 67, 20, 75, 100,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "OK", IDOK, 28, 49, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "Cancel", IDCANCEL, 82, 49, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CComPortDlg::IDD, "COM Port Configuration", 0, 0, 159, 70,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

CComPortDlg::CComPortDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

int CComPortDlg::RunPortDialog(CWnd* parent, int& portIndex)
{
    CComPortDlg dialog(parent);
    dialog.m_portIndex = portIndex;
    const int result = static_cast<int>(dialog.DoModal());
    // After Cancel the caller's index keeps its old value.
    if (result == IDOK)
        portIndex = dialog.m_portIndex;
    return result;
}

BOOL CComPortDlg::OnInitDialog()
{
    // The items before the base loads the selection into the list.
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_PORT_LIST))) {
        list->ResetContent();
        for (int port = 1; port <= kPortCount; ++port) {
            // The list has no sort style, so rows stay in the order added: row 0 is COM1 and row 8
            // is COM9.
            CString name;
            name.Format("COM%d", port);
            list->AddString(name);
        }
    }
    const BOOL result = CDialog::OnInitDialog();
    CenterWindow();
    return result;
}

void CComPortDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_PORT_LIST, m_portIndex);
}
