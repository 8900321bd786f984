// CMainFrame: the application's main window. Every timer window and the serial transport's
// hidden window are its invisible children and go with it.
#pragma once

#include "platform/Wnd.h"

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

    // A panel manager added or removed a panel.
    virtual void OnPanelsChanged();
    // The simulation switch or a current file name changed.
    virtual void UpdateStatusBar();
};
