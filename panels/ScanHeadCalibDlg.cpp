#include "panels/ScanHeadCalibDlg.h"

#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/AppServices.h"
#include "platform/Button.h"

namespace
{
void RegisterTemplate()
{
    if (IsDialogTemplateRegistered(CScanHeadCalibDlg::IDD))
        return;
    static const SDialogItem items[] = {
        {"Button", "OK", IDOK, 141, 190, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "Cancel", IDCANCEL, 198, 190, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({CScanHeadCalibDlg::IDD, "Calibration of Scanhead", 0, 0, 255, 211,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, items});
}
} // namespace

CScanHeadCalibDlg::CScanHeadCalibDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    // The calibration file the system loaded last, else a name that no file has.
    const CAppServices* app = GetAppServices();
    const CMeassureSystem* system = app ? app->GetMeassureSystem() : nullptr;
    m_filePath = system ? system->GetCalibrationFile() : CString();
    if (m_filePath.IsEmpty())
        m_filePath = (app ? app->GetAppDirectory() : CString()) + "/unknown";
}

CScanHeadCalibDlg::~CScanHeadCalibDlg()
{
    delete m_copy;
}

void CScanHeadCalibDlg::SetCalibration(CScanHeadCalibration* source)
{
    delete m_copy;
    m_copy = nullptr;
    m_source = source;
    if (source)
        m_copy = new CScanHeadCalibration(*source);
}
