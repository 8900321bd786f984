// Dialog templates and a recording dialog for the platform tests.
#pragma once

#include "platform/Button.h"
#include "platform/ComboBox.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/Edit.h"
#include "platform/Static.h"
#include "tests/platform/RecordingWnd.h"

#include <functional>
#include <string>

constexpr UINT IDD_TEST = 100;        // edits, a default button, OK, Cancel, check and combo box
constexpr UINT IDD_NO_DEFAULT = 101;  // an edit and a Cancel button, no default button
constexpr UINT IDD_BAD_CLASS = 102;   // a control of an unknown class
constexpr UINT IDD_PANEL = 103;       // IDD_NO_DEFAULT as a modeless panel would use it

constexpr int IDC_FIRST = 1001;
constexpr int IDC_SECOND = 1002;
constexpr int IDC_APPLY = 1003;
constexpr int IDC_CHECK = 1004;
constexpr int IDC_COMBO = 1005;
constexpr int IDC_LABEL = 1006;

inline void RegisterTestDialogs()
{
    static const SDialogItem testItems[] = {
        {"Edit", "", IDC_FIRST, 7, 9, 50, 14, WS_BORDER | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Edit", "", IDC_SECOND, 7, 27, 50, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "&Apply", IDC_APPLY, 70, 9, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"Button", "OK", IDOK, 70, 27, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Cancel", IDCANCEL, 70, 45, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Static", "&Label", IDC_LABEL, 7, 45, 50, 8, SS_LEFT | WS_GROUP | WS_VISIBLE},
        {"Button", "Check", IDC_CHECK, 7, 60, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | WS_VISIBLE},
        {"ComboBox", "", IDC_COMBO, 7, 75, 50, 50, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_TEST, "Test dialog", 10, 10, 142, 97,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, testItems});
    static const SDialogItem noDefaultItems[] = {
        {"Edit", "", IDC_FIRST, 7, 9, 50, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Cancel", IDCANCEL, 70, 9, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_NO_DEFAULT, "No default", 0, 0, 130, 40,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, noDefaultItems});
    RegisterDialogTemplate({IDD_PANEL, "Panel", 0, 0, 130, 40, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, noDefaultItems});
    static const SDialogItem badItems[] = {
        {"Edit", "", IDC_FIRST, 7, 9, 50, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"NoSuchClass", "", IDC_SECOND, 7, 27, 50, 14, WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_BAD_CLASS, "Bad", 0, 0, 100, 50, WS_POPUP | WS_CAPTION, 0, badItems});
}

// A dialog that logs what it is told ("<name> create", "<name> init", "<name> command <id> <code>"
// for clicks and selections, "<name> ok", "<name> cancel", "<name> postncdestroy") and runs test
// code from its handlers. logLife adds the create and final-destroy lines.
class CRecordingDialog : public CDialog
{
public:
    CRecordingDialog(CLog* log, std::string name, UINT templateId, CWnd* parent = nullptr)
        : CDialog(templateId, parent), m_log(log), m_name(std::move(name))
    {
    }

    void Log(const std::string& what) { if (m_log) m_log->push_back(m_name + " " + what); }

    std::function<void()> onInit;
    std::function<BOOL(WPARAM, LPARAM)> onCommand;     // TRUE: handled
    std::function<void(CDataExchange*)> onExchange;
    bool baseOk = true;                                // OnOK and OnCancel end the dialog
    bool logLife = false;

protected:
    int OnCreate(CREATESTRUCT* cs) override
    {
        if (logLife)
            Log("create");
        return CDialog::OnCreate(cs);
    }
    void PostNcDestroy() override
    {
        if (logLife)
            Log("postncdestroy");
    }
    BOOL OnInitDialog() override
    {
        Log("init");
        const BOOL result = CDialog::OnInitDialog();
        if (onInit)
            onInit();
        return result;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) < EN_SETFOCUS)
            Log("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        if (onCommand && onCommand(wParam, lParam))
            return TRUE;
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override
    {
        Log("ok");
        if (baseOk)
            CDialog::OnOK();
    }
    void OnCancel() override
    {
        Log("cancel");
        if (baseOk)
            CDialog::OnCancel();
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        if (onExchange)
            onExchange(dx);
    }

private:
    CLog* m_log;
    std::string m_name;
};
