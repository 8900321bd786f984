// CControlBar: a bar of a frame (toolbar, status bar), docked at one of the frame's sides or,
// for toolbars, floating in a small captioned window of its own. Its frame places it.
#pragma once

#include "platform/FrameWnd.h"
#include "platform/Wnd.h"

// Bar styles
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0080;
constexpr DWORD CBRS_SIZE_FIXED = 0x0100;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// The ids of bars that RepositionBars places, and its flags.
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT reposDefault = 0;
constexpr UINT reposQuery = 1;

class CControlBar : public CWnd
{
public:
    ~CControlBar() override;

    // Its thickness across the side it is docked at (horizontal: height), and its length.
    virtual CSize CalcFixedLayout(BOOL horizontal) = 0;
    // Runs the update rules of its buttons along the frame's route.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

    CFrameWnd* GetDockingFrame() const { return m_frame; }
    // The window that hears the bar's commands and notifications: its frame, or the window it
    // was made in (a dialog).
    CWnd* GetBarOwner() const;
    UINT GetDockSide() const { return m_side; }
    BOOL IsFloating() const { return m_side == kDockFloating; }
    DWORD GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(DWORD style);
    void EnableDocking(DWORD sides) { m_dockSides = sides; }
    DWORD GetEnabledDocking() const { return m_dockSides; }
    // The bar is shown in its place (its window, or its floating window, visible).
    BOOL IsBarVisible() const;
    // The floating window while it floats; NULL when docked.
    CWnd* GetFloatingFrame() const { return m_floatWnd.get(); }

protected:
    CControlBar() = default;
    // Registers with the frame (the parent) after the creation.
    BOOL CreateBar(const char* className, const char* text, DWORD style, DWORD barStyle, CFrameWnd* frame, UINT id);
    // A bar in a window that is no frame (a dialog): it places its bars itself with
    // RepositionBars.
    BOOL CreateBarIn(const char* className, const char* text, DWORD style, DWORD barStyle, CWnd* parent, UINT id);
    void OnNcDestroy() override;

private:
    friend class CFrameWnd;
    // Moves the bar into a floating window at the screen point, or back into the frame.
    void SetDockSide(UINT side, CPoint floatAt);

    CFrameWnd* m_frame = nullptr;
    CWnd* m_owner = nullptr;          // a bar made in a window that is no frame
    UINT m_side = kDockTop;
    DWORD m_barStyle = 0;
    DWORD m_dockSides = 0;
    std::unique_ptr<CWnd> m_floatWnd;
};

// Places the visible bars among the parent's child windows whose ids lie in first..last at
// their sides of the parent's client area, each taking its thickness from what is left. With
// reposQuery nothing moves. *leftOver (when given) receives the client area the bars leave
// free.
void RepositionBars(CWnd* parent, UINT first, UINT last, UINT flags = reposDefault, CRect* leftOver = nullptr);
