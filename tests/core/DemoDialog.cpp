/*
 * Hosts the demo controls in a modal dialog: the constructor registers the template before DoModal
 * needs it, and commands go to the controls before CDialog.
 */
#include "tests/core/DemoDialog.h"


CDemoDialog::CDemoDialog(CWnd* parent) : CDialog(IDD_DEMO, parent)
{
    RegisterDemoTemplate();
}

BOOL CDemoDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A missing control ends the dialog with -1, which differs from IDOK and IDCANCEL.
    if (!m_controls.Attach(this))
        EndDialog(-1);
    SetWindowText("Demo Dialog");
    return TRUE;
}

BOOL CDemoDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return m_controls.OnCommand(wParam) || CDialog::OnCommand(wParam, lParam);
}

void CDemoDialog::DoDataExchange(CDataExchange* dx)
{
    m_controls.Exchange(dx);
}
