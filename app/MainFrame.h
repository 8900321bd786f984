// CMainFrame: the application's main window. Every timer window and the serial transport's
// hidden window are its invisible children and go with it.
#pragma once

#include "platform/Wnd.h"
#include "platform/WndRef.h"

class CDataInfoPanel;
class CToolInfoPanel;
class CViewPanel;

class CMainFrame : public CWnd
{
public:
    static constexpr const char* kTitle = "Veltrion Tessaro DFM";

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame window, hidden; the application shows it.
    BOOL LoadFrame();

    // When this frame is the main window, its end first takes the trace window with it.
    BOOL DestroyWindow() override;

    // The View, Data Info and Tool Info panels, each made when missing with the frame as parent;
    // they register as view panels 1, 2 and 3.
    void CreatePanels();
    // Destroys those that exist and forgets them.
    void DestroyPanels();
    // NULL once the panel's window is gone.
    CViewPanel* GetViewPanel() const;
    CDataInfoPanel* GetDataInfoPanel() const;
    CToolInfoPanel* GetToolInfoPanel() const;

    // A panel manager added or removed a panel.
    virtual void OnPanelsChanged();
    // The simulation switch or a current file name changed.
    virtual void UpdateStatusBar();

private:
    // Windows own their panels; a panel destroyed elsewhere reads as none.
    CWndRef<CViewPanel> m_viewPanel;
    CWndRef<CDataInfoPanel> m_dataInfoPanel;
    CWndRef<CToolInfoPanel> m_toolInfoPanel;
};
