// A shown modeless dialog with an entry field's edit (80 x 14 dialog units, so 120 x 23 pixels
// with a 116 x 19 client area), a second edit, two push buttons and OK, for the tests of the
// entry field, the spin control and the panel buttons. The field is not attached yet.
#pragma once

#include "core/EntryField.h"
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "tests/support/PlatformTest.h"

#include <functional>
#include <vector>

constexpr UINT IDD_ENTRY_TEST = 9501;
constexpr UINT IDD_ENTRY_MODAL = 9502;        // a small modal dialog with OK and Cancel
constexpr int IDC_ENTRY_FIELD = 9511;
constexpr int IDC_ENTRY_OTHER = 9512;
constexpr int IDC_ENTRY_HOLD = 9513;
constexpr int IDC_ENTRY_MORE = 9514;

inline void RegisterEntryTestDialogs()
{
    static const SDialogItem items[] = {
        {"Edit", "", IDC_ENTRY_FIELD, 7, 9, 80, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Edit", "", IDC_ENTRY_OTHER, 7, 27, 80, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Hold", IDC_ENTRY_HOLD, 100, 9, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "<<", IDC_ENTRY_MORE, 100, 27, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "OK", IDOK, 100, 70, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_ENTRY_TEST, "Entry test", 20, 20, 150, 90,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
    static const SDialogItem modalItems[] = {
        {"Button", "OK", IDOK, 7, 7, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
        {"Button", "Cancel", IDCANCEL, 50, 7, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_ENTRY_MODAL, "Modal", 0, 0, 100, 30,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, modalItems});
}

// Records every change report with the clock time and the field's value.
class CChangeProbe
{
public:
    void OnChange(CEntryField* field)
    {
        times.push_back(GetTickCount());
        values.push_back(field->GetValue());
    }
    CEntryFieldCallback Callback() { return CEntryFieldCallback(this, &CChangeProbe::OnChange); }

    std::vector<DWORD> times;
    std::vector<double> values;
};

class EntryDialogTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        RegisterEntryTestDialogs();
        ASSERT_TRUE(m_dialog.Create(IDD_ENTRY_TEST, MainWindow()));
        m_dialog.ShowWindow(SW_SHOW);
        SimulateActivation(&m_dialog);
    }
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        PlatformTest::TearDown();
    }

    // The set point of the demo: "nA", two decimals, linear step 0.5, -1000 to 10000, spin.
    void AttachSetPoint(CEntryField& field, double value = 0.0)
    {
        ASSERT_TRUE(field.Attach(IDC_ENTRY_FIELD, &m_dialog, value, "nA", 2, 0.5, 0, -1000.0, 10000.0, TRUE));
        field.SetChangeCallback(m_probe.Callback());
    }

    // Runs a modal dialog over the test dialog; script acts inside it before it is cancelled.
    INT_PTR RunModal(const std::function<void()>& script);

    CDialog m_dialog;
    CChangeProbe m_probe;
};

inline INT_PTR EntryDialogTest::RunModal(const std::function<void()>& script)
{
    CDialog modal(IDD_ENTRY_MODAL, &m_dialog);
    CModalScriptScope scope([&](CWnd*, CModalLoop&) {
        if (script)
            script();
        modal.EndDialog(IDCANCEL);
    });
    return modal.DoModal();
}
