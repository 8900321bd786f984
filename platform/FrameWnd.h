// Frame windows: a top-level window with a menu bar, control bars (toolbars, the status bar)
// docked at its sides, and the command route of its menus, keys and buttons.
//
// Commands: a WM_COMMAND with lParam 0 (a menu item, an accelerator key, a toolbar button,
// PostCommandToMainWnd) first runs the id's update rule along the route (GetCommandRoute) and
// does nothing when that disables it; otherwise the first handler on the route runs. A popup
// of the menu bar opening sends WM_INITMENUPOPUP (wParam the CMenu*, lParam its index in the
// bar) and then runs the update rules of its items; the toolbars run theirs at idle
// (OnIdleUpdateCmdUI). While the pointer is on a menu item or button, the first status-bar
// pane shows the id's prompt (Menu.h), else "Ready".
//
// The keyboard reaches the menu bar through WM_SYSCOMMAND SC_KEYMENU (Messages.h), which the
// default handling of the system keys sends: Alt with a popup's underlined letter opens that
// popup with its first item active; F10, or Alt alone, selects the bar's first item, the left
// and right arrows move along the bar, Down, Up or Enter open the popup, a letter opens its
// popup, Escape (or Alt, or F10 again) leaves. In a popup the arrows move (left and right to
// the next popup, or into and out of a submenu), Enter or an item's letter chooses it (the same
// WM_COMMAND a click posts), Escape goes back to the bar's selection, Alt or F10 closes it.
#pragma once

#include "platform/CmdTarget.h"
#include "platform/Menu.h"
#include "platform/Wnd.h"

#include <memory>
#include <vector>

class CControlBar;
class CStatusBar;

constexpr UINT WM_ENDSESSION = 0x0016;        // wParam: TRUE when the session really ends
constexpr UINT WM_INITMENUPOPUP = 0x0117;     // wParam: CMenu*, lParam: index in the menu bar
constexpr UINT WM_MENUSELECT = 0x011F;        // LOWORD(wParam): item id, 0xFFFF: the menu closed

// The framework's command ids that frames handle themselves
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;  // "Ready"

// Window placement
constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

struct WINDOWPLACEMENT
{
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0;
    CPoint ptMinPosition{-1, -1};
    CPoint ptMaxPosition{-1, -1};
    CRect rcNormalPosition;
};

// Where a control bar is: docked at a side of its frame, or floating in a window of its own.
enum EDockSide : UINT
{
    kDockTop = 0,
    kDockBottom = 1,
    kDockLeft = 2,
    kDockRight = 3,
    kDockFloating = 4,
};

class CFrameWnd : public CWnd, public CCmdTarget
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // The frame's menu bar shows the menu (not owned; NULL: none).
    void SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_menu; }

    // Bars register themselves when they are created with the frame as parent.
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay = FALSE);
    // Docks the bar at the side (floating: at the screen point, in a window of its own).
    void DockControlBar(CControlBar* bar, UINT side = kDockTop, CPoint floatAt = CPoint(100, 100));
    // Places menu bar, bars and the client area; also on every WM_SIZE.
    virtual void RecalcLayout();
    // The client area that the bars leave, in client coordinates.
    CRect GetInnerRect() const { return m_inner; }

    // The first pane of the status bar; NULL or "" shows "Ready".
    void SetMessageText(const char* text);
    void SetStatusBar(CStatusBar* bar) { m_statusBar = bar; }
    CStatusBar* GetStatusBar() const { return m_statusBar; }

    // The targets a command travels, first to last. The base: the frame, then the application
    // target (SetAppCommandTarget).
    virtual void GetCommandRoute(std::vector<CCmdTarget*>& route);
    void UpdateCommand(CCmdUI& ui);
    // Runs the command as a WM_COMMAND from a menu would: TRUE when a handler ran.
    BOOL ExecuteCommand(UINT id);
    // The idle update of the bars' buttons.
    virtual void OnIdleUpdateCmdUI();

    // Outer rectangle in screen coordinates of the normal (not maximised) window, and the show
    // state; SetWindowPlacement applies both (showing the window).
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);

    // Test support for the menu bar. Opening runs what a user's opening runs (and shows the
    // popup when showIt); the items then read as the user sees them.
    BOOL OpenMenuPopup(int index, BOOL showIt = FALSE);
    void CloseMenuPopup();
    // The shown popup's picture as a PNG file; FALSE when it is not shown or cannot be written.
    BOOL SaveMenuPopupPng(int index, const CString& path) const;
    // The popup of the bar that shows (its index; -1: none), the active item of the deepest
    // popup that shows (its text; "" for none), the bar's item selected from the keyboard while
    // no popup shows (-1: none).
    int GetShownMenuPopup() const;
    CString GetActiveMenuItemText() const;
    int GetSelectedMenuBarItem() const;
    // The pointer on an item (id 0: off the items).
    void HoverMenuItem(UINT id);
    // Chooses an enabled item of the popup opened last: a posted WM_COMMAND; FALSE when it is
    // not there or disabled.
    BOOL ChooseMenuItem(UINT id);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The rectangle the bars leave: the base does nothing with it.
    virtual void LayoutInnerArea(const CRect& rect);
    // A popup opens: after WM_INITMENUPOPUP, before its items are shown.
    virtual void OnInitMenuPopup(CMenu* popup, UINT index);

private:
    struct SMenuBar;
    void UpdatePopupItems(CMenu* popup);
    // The bar ID_VIEW_TOOLBAR or ID_VIEW_STATUS_BAR shows and hides; NULL: none.
    CControlBar* ToggledBar(UINT id) const;

    CMenu* m_menu = nullptr;
    std::unique_ptr<SMenuBar> m_menuBar;
    std::vector<CControlBar*> m_bars;
    CStatusBar* m_statusBar = nullptr;
    CRect m_inner;
    UINT m_showCmd = SW_SHOWNORMAL;
    CRect m_normalRect;
    bool m_placing = false;
};

// The Qt menus that menu bars show (their popups and submenus) alive in the process: each bar
// frees the ones it made when its menu changes, a popup its submenus when it is filled again.
int GetLiveBarMenuCount();

// The application's target at the end of every frame's route; NULL: none.
void SetAppCommandTarget(CCmdTarget* target);
CCmdTarget* GetAppCommandTarget();
