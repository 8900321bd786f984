/*
 * Lets the operator change the cantilever spring constant of a scan-head calibration.
 * SetCalibration or OnInitDialog makes a working copy, ShowCopy fills the field from it, and OnOK
 * carries the entry through the copy to the source. The source must stay alive while the dialog
 * refers to it, since only its pointer is kept.
 */
#include "panels/SensorConfigDlg.h"

#include "control/ScanHeadCalibration.h"
#include "platform/Button.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CSensorConfigDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "Cantilever spring constant", CSensorConfigDlg::IDC_SPRING_GROUP, 7, 7, 150, 34, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "&Spring constant =", CSensorConfigDlg::IDC_SPRING_LABEL, 12, 22, 74, 8, SS_LEFT | WS_VISIBLE},
        {"Edit", "", CSensorConfigDlg::IDC_SPRING_CONST, 88, 20, 64, 12, WS_BORDER | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&Cancel", IDCANCEL, 164, 25, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "&OK", IDOK, 164, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CSensorConfigDlg::IDD, "Sensor Configuration", 0, 0, 221, 48,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

CSensorConfigDlg::CSensorConfigDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CSensorConfigDlg::~CSensorConfigDlg()
{
    // The window goes here, while this class still handles its destruction.
    DestroyWindow();
    // OnDestroy has already nulled the copy if there was a window; this frees one that
    // SetCalibration made without a window.
    delete m_copy;
}

void CSensorConfigDlg::SetCalibration(CScanHeadCalibration* source)
{
    delete m_copy;
    m_copy = nullptr;
    m_source = source;
    if (source)
        m_copy = new CScanHeadCalibration(*source);
    if (GetSafeHwnd())
        ShowCopy();
}

BOOL CSensorConfigDlg::OnInitDialog()
{
    m_springConst.Attach(IDC_SPRING_CONST, this, 0.0, CStringValue(" N/m"), 2, 1.0, 0, 0.01, 1e9, FALSE);
    const BOOL result = CDialog::OnInitDialog();
    // Destroying the window drops the copy but keeps m_source, so a dialog opened again needs a
    // fresh copy here.
    if (m_source && !m_copy)
        m_copy = new CScanHeadCalibration(*m_source);
    ShowCopy();
    CenterWindow();
    return result;
}

void CSensorConfigDlg::ShowCopy()
{
    // The field has no window until OnInitDialog attaches it.
    if (!m_springConst.GetSafeHwnd())
        return;
    m_springConst.SetValue(m_copy ? m_copy->GetLeverSpringConst() : 0.0);
    m_springConst.EnableWindow(m_copy != nullptr);
}

void CSensorConfigDlg::OnOK()
{
    // Closing leads to OnDestroy, which deletes the copy, so both writes come before
    // CDialog::OnOK.
    if (m_source && m_copy) {
        m_copy->SetLeverSpringConst(m_springConst.GetValue());
        m_source->SetLeverSpringConst(m_copy->GetLeverSpringConst());
    }
    CDialog::OnOK();
}

void CSensorConfigDlg::OnDestroy()
{
    // The copy lives as long as the window.
    delete m_copy;
    m_copy = nullptr;
    CDialog::OnDestroy();
}
