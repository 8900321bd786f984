// CDemoFrame: the main window of DialogDemo. Buttons open the demo dialog, show the demo panel
// and load or save the workspace file "demo.tqw" through the frame's panel manager; the
// accelerator Ctrl+F5 shows the panel, also while the panel has the focus (when the frame is
// the application's main window).
#pragma once

#include "core/PanelManager.h"
#include "platform/Handles.h"
#include "platform/Wnd.h"

class CDemoPanel;

class CDemoFrame : public CWnd
{
public:
    enum : UINT
    {
        ID_DEMO_DIALOG = 100,
        ID_DEMO_PANEL = 101,
        ID_DEMO_LOAD = 102,
        ID_DEMO_SAVE = 103,
        ID_DEMO_STATUS = 104,
    };
    static constexpr const char* kWorkspace = "demo.tqw";
    static constexpr const char* kSection = "DemoPanels";

    ~CDemoFrame() override;

    // The window (hidden), its buttons and accelerators, and the hidden panel.
    BOOL Make();
    // The panel while it lives; NULL after its window is gone.
    CDemoPanel* GetPanel() const;
    CPanelManager& GetPanels() { return m_panels; }
    CString GetStatus() const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Status(const char* text) { SetDlgItemText(ID_DEMO_STATUS, text); }

    CPanelManager m_panels;
    HACCEL m_accelerators = nullptr;
};
