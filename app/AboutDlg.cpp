/*
 * Shows the about box by registering a dialog template in the constructor and then, once the
 * window exists, overwriting its placeholder texts with live values. The template has to be
 * registered before the dialog is created, since IDD refers to it. OnInitDialog takes the serial
 * number and head type from the measuring system block and leaves the wording to TessaroApp's text
 * helpers.
 */
#include "app/AboutDlg.h"

#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/Static.h"

namespace
{
void RegisterTemplate()
{
    // Static because the template item keeps only a pointer to this text, which must outlive the
    // call.
    static CString contact;
    TessaroApp* app = GetTessaroApp();
    contact = CString("Veltrion\n") + (app ? app->GetWebAddress() : CString(TessaroApp::kDefaultWebAddress));
    static SDialogItem items[] = {
        {"Static", "", CAboutDlg::IDC_ICON, 11, 14, 21, 20, SS_ICON | WS_VISIBLE},
        {"Static", "Tessaro SPM Software", CAboutDlg::IDC_SYSTEM, 40, 10, 140, 9, SS_LEFT | WS_VISIBLE},
        {"Static", "SerialNr: 00-00-000", CAboutDlg::IDC_SERIAL, 40, 22, 140, 9, SS_LEFT | WS_VISIBLE},
        {"Static", "Version 2.0", CAboutDlg::IDC_VERSION, 40, 34, 140, 9, SS_LEFT | WS_VISIBLE},
        {"Button", "", -1, 7, 48, 180, 30, BS_GROUPBOX | WS_VISIBLE},
        {"Static", "", CAboutDlg::IDC_CONTACT, 14, 56, 166, 18, SS_LEFT | WS_VISIBLE},
        {"Button", "OK", IDOK, 195, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    // The item array is initialised once, but each new dialog assigns contact again, which may
    // move its buffer; index 5 is the IDC_CONTACT item.
    items[5].text = contact.GetString();
    RegisterDialogTemplate({CAboutDlg::IDD, "About Veltrion Tessaro", 0, 0, 252, 86,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, items});
}
} // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

BOOL CAboutDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(IDC_ICON)))
        picture->SetIcon(LoadIcon(kMainFrameResource));
    TessaroApp* app = GetTessaroApp();
    CMeassureSystem* system = app ? app->GetMeassureSystem() : nullptr;
    if (!system)
        return result;
    CFxValue value = CFxValue::None();
    const DWORD serial = static_cast<DWORD>(system->GetValue(value, CMeassureSystem::ParamTargetSerialNr).GetLong());
    const LONG head = system->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
    SetDlgItemText(IDC_VERSION, TessaroApp::kAboutVersion);
    SetDlgItemText(IDC_SYSTEM, TessaroApp::SystemText(head));
    SetDlgItemText(IDC_SERIAL, TessaroApp::SerialText(serial));
    return result;
}
