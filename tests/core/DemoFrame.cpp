/*
 * Builds the demo's main window and turns its commands into actions on the dialog, the panel and
 * the workspace file. Make creates the window first, then the buttons, status line and accelerator
 * table, and last the panel, which registers itself in m_panels. OnCommand serves button clicks
 * and the accelerator alike, because both carry the same ids. The panel's pointer is not stored
 * but looked up by id each time, so a panel whose window is gone is simply not found.
 */
#include "tests/core/DemoFrame.h"

#include "core/ProfileSection.h"
#include "platform/Accelerator.h"
#include "tests/core/DemoDialog.h"
#include "tests/core/DemoPanel.h"

CDemoFrame::~CDemoFrame()
{
    // The panel goes with the window, while the manager it leaves is still there.
    DestroyWindow();
    DestroyAcceleratorTable(m_accelerators);
}

BOOL CDemoFrame::Make()
{
    if (!Create(nullptr, "Dialog Demo", WS_OVERLAPPEDWINDOW, CRect(100, 100, 480, 240), nullptr, 0))
        return FALSE;
    struct
    {
        const char* text;
        UINT id;
    } const buttons[] = {
        {"&Dialog...", ID_DEMO_DIALOG},
        {"&Panel (Ctrl+F5)", ID_DEMO_PANEL},
        {"&Load demo.tqw", ID_DEMO_LOAD},
        {"&Save demo.tqw", ID_DEMO_SAVE},
    };
    // The buttons are 85 wide and 90 apart: they start at 10, 100, 190 and 280, and the last ends
    // at 365, within the window's width of 380.
    int x = 10;
    for (const auto& button : buttons) {
        CreateWindowEx(0, "Button", button.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, 10, 85, 26, GetSafeHwnd(),
                       button.id);
        x += 90;
    }
    CreateWindowEx(0, "Static", "Ctrl+F5 shows the panel.", WS_CHILD | WS_VISIBLE, 10, 50, 350, 20, GetSafeHwnd(),
                   ID_DEMO_STATUS);
    // The entry sends the panel button's own id, so Ctrl+F5 and the button share one case in
    // OnCommand.
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, static_cast<WORD>(VK_F(5)), static_cast<WORD>(ID_DEMO_PANEL)}};
    m_accelerators = CreateAcceleratorTable(entries, 1);
    SetAcceleratorTable(m_accelerators);
    // Hidden until asked for; its window owns it.
    new CDemoPanel(&m_panels, this);
    return TRUE;
}

CDemoPanel* CDemoFrame::GetPanel() const
{
    // The cast relies on kId being used for a CDemoPanel and for no other kind of panel in this
    // manager.
    return static_cast<CDemoPanel*>(m_panels.FindPanel(CDemoPanel::kId));
}

CString CDemoFrame::GetStatus() const
{
    CString text;
    GetDlgItemText(ID_DEMO_STATUS, text);
    return text;
}

BOOL CDemoFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons click with code 0, accelerators come with code 1.
    if (HIWORD(wParam) > 1)
        return CWnd::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case ID_DEMO_DIALOG: {
        CDemoDialog dialog(this);
        const INT_PTR result = dialog.DoModal();
        CString text;
        // The dialog object outlives its window, so its values can still be read here. After a
        // cancel nothing was taken and the set point is the initial 0.
        text.Format("The dialog returned %d; set point %g.", static_cast<int>(result), dialog.GetValues().setPoint);
        Status(text);
        return TRUE;
    }
    case ID_DEMO_PANEL:
        // With the panel gone the command does nothing, but it still counts as handled.
        if (CDemoPanel* panel = GetPanel())
            panel->Show();
        return TRUE;
    case ID_DEMO_LOAD: {
        CProfileSection profile(CStringValue{kWorkspace});
        if (m_panels.ReadIni(&profile, kSection, TRUE))
            Status("demo.tqw loaded.");
        else
            MessageBox(m_panels.TakeLastError());
        return TRUE;
    }
    case ID_DEMO_SAVE: {
        CProfileSection profile(CStringValue{kWorkspace});
        m_panels.WriteIni(&profile, kSection);
        // Flush's result picks the message, so it has to run before the status is set.
        Status(profile.Flush() ? "demo.tqw saved." : "demo.tqw could not be written.");
        return TRUE;
    }
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}
