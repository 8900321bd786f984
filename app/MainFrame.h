// CMainFrame: the application's main window, a frame with several document windows, the menu
// bar (menu 128 without a document window, 129 with one), the main toolbar, the status bar and
// the frame panels. It handles the commands that neither documents nor the application own:
// option toggles, cameras, panels, the block dialogs and the trace window. It keeps its
// placement ("Position") and its bars' layout ("ToolBarState") in the framework profile. Every
// timer window and the serial transport's hidden window are its invisible children and go
// with it.
#pragma once

#include "app/MainToolBar.h"
#include "app/resources/CommandIds.h"
#include "platform/MdiWnd.h"
#include "platform/StatusBar.h"
#include "platform/WndRef.h"

class CDataInfoPanel;
class CEventInfo;
class CFxBlock;
class CHeadCalibPanel;
class CToolInfoPanel;
class CViewPanel;

class CMainFrame : public CMDIFrameWnd
{
public:
    static constexpr const char* kTitle = "Veltrion Tessaro DFM";
    // The framework profile's sections and keys.
    static constexpr const char* kPositionSection = "Position";
    static constexpr const char* kToolBarStateSection = "ToolBarState";
    // The status bar's panes.
    static constexpr int kPaneCount = 6;
    static constexpr int kInitialPaneWidth = 16;
    // The "&File", "&Panels", "&Options" and "&Window" popups' indexes in both menus.
    static constexpr UINT kFilePopup = 0;
    static constexpr UINT kPanelsPopup = 1;
    static constexpr UINT kOptionsPopup = 3;
    static constexpr UINT kWindowPopup = 4;
    // The beep of a tool command the current image area does not take: the system default.
    static constexpr UINT kRefusedToolBeep = 0;

    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame window (hidden) from resource 128: title, menu, keys. FALSE when the
    // window, its toolbar or its status bar cannot be made.
    BOOL LoadFrame();

    // Placement: FALSE when none is stored (any of the six values missing or -1).
    BOOL RestoreWindowPlacement();
    void SaveWindowPlacement();
    // The frame panels View, Data Info, Tool Info and Result, each made once; the Head
    // Calibration panel when the application offers it.
    void CreatePanels();
    void CreateHeadCalibPanel();
    void DestroyPanels();
    // NULL while the panel's window does not exist.
    CViewPanel* GetViewPanel() const;
    CDataInfoPanel* GetDataInfoPanel() const;
    CToolInfoPanel* GetToolInfoPanel() const;

    // The trace window, the block network, the frame panels and the toolbar state go first.
    BOOL DestroyWindow() override;

    // A panel manager added or removed a panel.
    virtual void OnPanelsChanged();
    // Panes 5, 1, 4, 2 and 3 from the block network and the current files.
    virtual void UpdateStatusBar();
    // The camera buttons from MeassureSystem's VideoSource.
    void UpdateCameraButtons();
    // The listener on MeassureSystem: HeadType and VideoSource changes.
    void OnMeassureSystemEvent(CEventInfo* info);

    CMainToolBar& GetToolBar() { return m_toolBar; }
    CStatusBar& GetStatusBarControl() { return m_statusBar; }
    CHeadCalibPanel* GetHeadCalibPanel() const;
    // The head label of a head type (pane 5).
    static const char* HeadLabel(LONG headType);

    void GetCommandRoute(std::vector<CCmdTarget*>& route) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(CMenu* popup, UINT index) override;
    void OnActiveChildChanged() override;
    // Dropped files open as File Open opens them.
    void OnDropFiles(const std::vector<CString>& paths) override;

private:
    void AddCommands();
    void LoadBarState();
    void SaveBarState();
    void SetPaneWidths(int clientWidth);

    CMainToolBar m_toolBar;
    CStatusBar m_statusBar;
    // The panel deletes itself when its window goes.
    CWndRef<CHeadCalibPanel> m_headCalibPanel;
    bool m_destroying = false;
    // Windows own their panels; a panel destroyed elsewhere reads as none.
    CWndRef<CViewPanel> m_viewPanel;
    CWndRef<CDataInfoPanel> m_dataInfoPanel;
    CWndRef<CToolInfoPanel> m_toolInfoPanel;
};
