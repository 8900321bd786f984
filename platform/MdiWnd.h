// The document area of a frame with several document windows. CMDIFrameWnd keeps the area (the
// client area below its bars) and its document windows, CMDIChildWnd is one such window: a
// framed child (WS_CHILD | WS_OVERLAPPEDWINDOW) whose caption the layer draws, with its title,
// active or inactive colours and the minimise, maximise and close boxes.
//
// A press outside a document window's client area asks WM_NCHITTEST for its hit code and sends
// WM_NCLBUTTONDOWN with it; the default activates the window and then moves it (caption), sizes
// it (borders) under capture until the button is released, or acts on a box. One document
// window is active; activation sends WM_MDIACTIVATE (wParam the window losing, lParam the one
// gaining the activation) to the old and then the new window after the default, and the main
// title becomes the frame's title + " - " + the active window's title.
#pragma once

#include "platform/FrameWnd.h"

#include <vector>

constexpr UINT WM_NCHITTEST = 0x0084;         // lParam: screen point; result: HT code
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;     // wParam: HT code, lParam: screen point
constexpr UINT WM_MDIACTIVATE = 0x0222;       // wParam: deactivated HWND, lParam: activated HWND


// The framework's window commands and the first document window's command in "&Window"
constexpr UINT ID_WINDOW_ARRANGE = 57649;
constexpr UINT ID_WINDOW_CASCADE = 57650;
constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr int kWindowMenuEntries = 9;

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd
{
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // The frame's own title, before " - " and the active document window's title.
    void SetTitleBase(const char* title);
    const CString& GetTitleBase() const { return m_titleBase; }
    // The popup of the menu bar that lists the document windows; -1: none.
    void SetWindowMenuIndex(int index) { m_windowMenuIndex = index; }

    // The document area: a child of the frame below its bars.
    CWnd* GetMDIClient() { return &m_client; }
    CMDIChildWnd* MDIGetActive() const { return m_active; }
    void MDIActivate(CMDIChildWnd* child);
    // The document windows, oldest first.
    const std::vector<CMDIChildWnd*>& GetChildren() const { return m_children; }
    void MDICascade();
    void MDITile();
    // Minimised windows in a row at the bottom of the area.
    void MDIIconArrange();
    // Where the next new window goes: the cascade's next place, at a default size.
    CRect NextWindowRect();

    void GetCommandRoute(std::vector<CCmdTarget*>& route) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void LayoutInnerArea(const CRect& rect) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(CMenu* popup, UINT index) override;
    // The set of document windows or the active one changed.
    virtual void OnActiveChildChanged();

private:
    friend class CMDIChildWnd;
    class CClient : public CWnd
    {
    };
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    void UpdateTitle();

    CClient m_client;
    std::vector<CMDIChildWnd*> m_children;
    CMDIChildWnd* m_active = nullptr;
    CString m_titleBase;
    int m_windowMenuIndex = -1;
    int m_cascadeStep = 0;
};

class CMDIChildWnd : public CWnd, public CCmdTarget
{
public:
    static constexpr DWORD kDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // A document window in the frame's area; an empty rect cascades it. It becomes active.
    BOOL CreateChild(const char* title, CMDIFrameWnd* frame, const CRect& rect = CRect(), DWORD style = kDefaultStyle,
                     UINT id = 0);
    CMDIFrameWnd* GetMDIFrame() const { return m_frame; }
    void MDIActivate();
    BOOL IsMinimized() const { return m_sizeState == SIZE_MINIMIZED; }
    BOOL IsMaximized() const { return m_sizeState == SIZE_MAXIMIZED; }
    void Minimize();
    void Maximize();
    void Restore();

    // The targets before this window on a command's route (its view and document); the base
    // adds none.
    virtual void GetRouteTargets(std::vector<CCmdTarget*>& route);

    // Test support: a press and drag outside the client area, in the area's client coordinates
    // from start to end (equal for a click), with the button released at the end.
    static BOOL SimulateNcDrag(CMDIChildWnd* child, CPoint start, CPoint end);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnNcDestroy() override;
    // The default handling of WM_NCHITTEST and WM_NCLBUTTONDOWN.
    virtual LRESULT OnNcHitTest(CPoint screen);
    virtual void OnNcLButtonDown(UINT hit, CPoint screen);

private:
    friend class CMDIFrameWnd;
    void SetCaptionActive(bool active);
    void Drag(CPoint screen);

    CMDIFrameWnd* m_frame = nullptr;
    UINT m_sizeState = SIZE_RESTORED;
    CRect m_restoreRect;                 // in the area's coordinates, while minimised or maximised
    LRESULT m_dragHit = HTNOWHERE;
    CPoint m_dragStart;
    CRect m_dragRect;
    bool m_active = false;
};
