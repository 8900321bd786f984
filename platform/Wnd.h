// CWnd: a window of the platform layer, with a real Qt widget behind it. Messages reach the
// window procedure, which hands them to the virtual handlers; SendMessage calls it at once,
// PostMessage queues. Everything here runs on the UI thread, except PostMessage and IsWindow.
#pragma once

#include "platform/Messages.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>

// What a window is created with; PreCreateWindow may change it, OnCreate receives it.
struct CREATESTRUCT
{
    void* lpCreateParams = nullptr;
    UINT_PTR hMenu = 0;              // the control id of a child window
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

class CWnd
{
public:
    CWnd();
    // Destroys a window that is still alive first; a derived class that wants its own
    // handlers to see that destruction destroys the window in its own destructor.
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creates the window: a child (WS_CHILD, rect in the parent's client coordinates; the
    // parent must be alive) or a top-level window (rect in screen coordinates, a parent
    // becomes its owner). The class "STATIC" is a static text; other names give a plain
    // window. Sends WM_CREATE (OnCreate returning -1 fails the creation), then WM_SIZE and
    // WM_MOVE, and shows the window when the style has WS_VISIBLE. On failure the window is
    // destroyed again; a window that deletes itself after its final destroy is then gone.
    BOOL Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                CWnd* parent, UINT id, void* createParam = nullptr);

    // Destroys the window, its owned windows first: WM_DESTROY goes to the window and then
    // down to its children; WM_NCDESTROY goes to the children first and the window last, each
    // followed by its PostNcDestroy. FALSE without a live window or when already destroying.
    virtual BOOL DestroyWindow();

    // The window's handle, NULL when it has no live window.
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);      // NULL for a handle that is not alive

    DWORD GetStyle() const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);                // returns the previous id
    CWnd* GetParent() const;                 // the parent of a child, the owner of a top-level window
    CWnd* GetDlgItem(int id) const;          // the child with that control id
    CWnd* GetTopWindow() const;              // the child at the top of the stacking order

    // Window text as the system's bytes; shown as display text by the widget.
    void SetWindowText(const char* text);
    CString GetWindowText() const;
    int GetWindowText(CString& text) const;
    int GetWindowTextLength() const;

    // Showing, placing and stacking. WM_SIZE and WM_MOVE are sent at once when size or
    // position change.
    BOOL ShowWindow(int cmdShow);            // returns whether it was visible before
    BOOL IsWindowVisible() const;            // a child: it and all its parents shown
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void BringWindowToTop();

    // Stacking places for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Rectangles: the client rectangle starts at (0, 0); the window rectangle is in screen
    // coordinates. Windows have no non-client area yet, so the two have the same size.
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    void ClientToScreen(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ScreenToClient(CRect* rect) const;

    // Messages. PostMessage is safe from any thread for as long as the object lives (or use
    // the free PostMessage with the handle); the message is dropped when the window is gone
    // before it is delivered.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Window timers on the platform clock: setting a running id restarts its countdown;
    // intervals below 10 ms run at 10 ms; one timer message per id waits at most, and only
    // when no other message waits. 0 without a live window, else nonzero.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    // A modal message box owned by this window (see MessageBox.h); caption NULL: the
    // application's name.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = 0);

protected:
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    // The window procedure: dispatches to the handlers below and passes everything else to
    // DefWindowProc. Derived classes override it for their own messages and call it for the rest.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    virtual int OnCreate(CREATESTRUCT* cs);  // -1 fails the creation
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();                  // destroys the window
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);  // TRUE when handled

    // Runs after the final destroy, when the window is gone. A window that owns its object
    // calls DeleteWhenSafe here.
    virtual void PostNcDestroy();

    // Deletes this object now, or, while a handler of it or a loop run for it is active,
    // as soon as the outermost of them has returned.
    void DeleteWhenSafe();

private:
    struct SState;
    struct SActiveFrame;
    friend class CWndActiveScope;
    friend struct CWndTree;

    HWND m_hWnd = nullptr;
    std::unique_ptr<SState> m_state;
    SActiveFrame* m_frames = nullptr;        // active handlers and loops of this object, innermost first
    bool m_deletePending = false;
    bool m_inDestructor = false;
};

// By handle. IsWindow and PostMessage are safe from any thread; a posted message keeps its
// place in the one posting order of the UI thread's queue.
BOOL IsWindow(HWND hwnd);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
