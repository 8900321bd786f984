// CWnd: a window of the platform layer, with a real Qt widget behind it. Messages reach the
// window procedure, which hands them to the virtual handlers; SendMessage calls it at once,
// PostMessage queues. What a handler leaves to Default goes on to the window's class procedure
// (WndClass.h), and from there to the layer's DefWindowProc. Everything here runs on the UI
// thread, except PostMessage and IsWindow.
//
// Geometry: a window has a non-client frame of fixed widths (WS_BORDER 1 px, client edge 2,
// fixed frame 3, sizing frame 4, caption 19), never the window manager's. A child's widget is its
// whole window; a top-level window's widget is its client area, the frame being the window
// manager's, so stored outer positions round-trip. Windows of our own classes draw on a
// persistent surface of their client area (Dc.h); the Qt paint event only presents it. A child's
// surface holds only the part inside its top-level window's client area, the most that can show:
// what moves or grows into that part is invalidated, what stays there keeps its pixels.
#pragma once

#include "platform/Messages.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CDC;
struct SWndState;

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

// What BeginPaint hands out: the paint context, whether the background still needs erasing
// (WM_ERASEBKGND returned 0) and the rectangle to paint, in client coordinates.
struct PAINTSTRUCT
{
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    CRect rcPaint;
};

// GetWindow: the first (topmost) and last sibling, the next one below and the next one above.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;

class CWnd
{
public:
    CWnd();
    // Destroys a window that is still alive first; a derived class that wants its own
    // handlers to see that destruction destroys the window in its own destructor.
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creates the window of a registered class (WndClass.h; NULL or "" is the layer's default
    // class): a child (WS_CHILD, rect in the parent's client coordinates; the parent must be
    // alive) or a top-level window (rect in screen coordinates, a parent becomes its owner). The
    // rectangle is the outer one. Sends WM_CREATE (OnCreate returning -1 fails the creation),
    // then WM_SIZE and WM_MOVE, and shows the window when the style has WS_VISIBLE. FALSE for an
    // unknown class. On failure the window is destroyed again; a window that deletes itself
    // after its final destroy is then gone.
    BOOL Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                CWnd* parent, UINT id, void* createParam = nullptr);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                  const CRect& rect, CWnd* parent, UINT id, void* createParam = nullptr);

    // Destroys the window, its owned windows first: WM_DESTROY goes to the window and then
    // down to its children; WM_NCDESTROY goes to the children first and the window last, each
    // followed by its PostNcDestroy. FALSE without a live window or when already destroying.
    virtual BOOL DestroyWindow();

    // The window's handle, NULL when it has no live window.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a live window: the program's own, or else a plain wrapper owned by the
    // layer (for windows the layer made, such as a dialog's controls). NULL for a dead handle.
    static CWnd* FromHandle(HWND hwnd);

    // Takes over a window the layer made (its object is the layer's wrapper): from now on this
    // object receives the window's messages first, and Default passes them on to the window's
    // class. FALSE when this object already has a window, or when the window is gone or already
    // taken over by an object of the program.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    DWORD GetStyle() const;                  // WS_VISIBLE and WS_DISABLED: the window's own state
    DWORD GetExStyle() const;
    // Changes style bits (not WS_VISIBLE or WS_DISABLED: ShowWindow and EnableWindow do).
    BOOL ModifyStyle(DWORD remove, DWORD add);
    BOOL ModifyStyleEx(DWORD remove, DWORD add);
    CString GetClassName() const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);                // returns the previous id
    CWnd* GetParent() const;                 // the parent of a child, the owner of a top-level window
    CWnd* GetTopLevelParent() const;         // the top-level window it belongs to (itself for one)
    BOOL IsChild(const CWnd* wnd) const;     // wnd is a descendant through child windows
    CWnd* GetDlgItem(int id) const;          // the child with that control id
    CWnd* GetTopWindow() const;              // the child at the top of the stacking order
    // A sibling in the stacking order (GW_*): children among their parent's children, top-level
    // windows among all top-level windows; NULL when there is none. A top-level window comes
    // to the top when it is made, shown with activation, passed to BringWindowToTop or placed
    // by SetWindowPos, and the windows it owns come along, above it.
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT flag = GW_HWNDNEXT) const { return GetWindow(flag); }

    // Window text as the system's bytes (WM_SETTEXT, WM_GETTEXT); shown as display text by the
    // widget. An edit's text typed by the user reads as Windows-1252 where every character
    // fits, else as UTF-8.
    void SetWindowText(const char* text);
    CString GetWindowText() const;
    int GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, CString& text) const;
    // Integers in decimal; *translated is FALSE when the text is no number of that kind.
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks the button id and clears the buttons of ids first to last besides it; sends
    // nothing.
    void CheckRadioButton(int first, int last, int id);

    // Showing, placing and stacking. WM_SIZE (client size) and WM_MOVE (client origin) are sent
    // at once when size or position change. Showing a hidden window queues a full repaint of it
    // and its descendants; showing a top-level window (except SW_SHOWNA, SW_SHOWNOACTIVATE)
    // activates it.
    BOOL ShowWindow(int cmdShow);            // returns whether it was visible before
    // Local files dropped on the window reach OnDropFiles (others are refused at the border).
    void DragAcceptFiles(BOOL accept = TRUE);
    BOOL AcceptsDroppedFiles() const;
    // Test support: the files dropped on the window as a user's drop would; FALSE (nothing
    // happens) when the window does not take files.
    static BOOL SimulateDropFiles(CWnd* wnd, const std::vector<CString>& paths);
    // A child: it and all its parents shown. A top-level window: its own state.
    BOOL IsWindowVisible() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void BringWindowToTop();
    // Brings the top-level window it belongs to to the top and makes it the active window;
    // FALSE without a live window.
    BOOL SetForegroundWindow();
    // Centres a top-level window over its owner (or alternateOwner) when that is visible, else
    // on the screen, and keeps it on the screen; centres a child in its parent's client area.
    void CenterWindow(CWnd* alternateOwner = nullptr);

    // Enabling. A disabled window and all its descendants get no input; only the window itself
    // receives WM_ENABLE. Returns whether it was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;            // its own state

    // Stacking places for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Rectangles: the client rectangle starts at (0, 0); the window rectangle is the outer one,
    // in screen coordinates.
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    void ClientToScreen(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ScreenToClient(CRect* rect) const;

    // Keyboard focus: the window that receives key messages. SetFocus sends WM_KILLFOCUS to the
    // old and WM_SETFOCUS to the new focus window; returns the old one.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // Mouse capture: all mouse input goes to the capture window, in its client coordinates.
    // Taking it from another window sends that window WM_CANCELMODE. Returns the old one.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // The active top-level window: WM_ACTIVATE to the old and the new one. Deactivating the
    // top-level window of the capture window sends the capture window WM_CANCELMODE.
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();

    // Painting. Invalidating queues one WM_PAINT for the window (however often it is
    // invalidated); it comes after posted messages and before timer messages, and only while
    // the window is visible. UpdateWindow paints at once. BeginPaint validates, erases with the
    // class brush when an invalidation asked for it (WM_ERASEBKGND), and clips to what was
    // invalid.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);   // rect NULL: the client area
    void ValidateRect(const CRect* rect);                         // rect NULL: all of it
    BOOL GetUpdateRect(CRect* rect, BOOL erase = FALSE);
    void UpdateWindow();
    BOOL RedrawWindow(const CRect* rect = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    CDC* BeginPaint(PAINTSTRUCT* ps);
    void EndPaint(const PAINTSTRUCT* ps);
    // A hidden window may owe what it would draw now instead of drawing it: OnDrawOwed then
    // runs once, before anything draws on the window or reads its pixels, before its size
    // changes and before it or a parent is shown. A window on its way out owes nothing.
    void OweDrawing();

    // The window's icons (WM_SETICON, from the icon table of Icon.h); returns the previous one.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;

    // The window's keyboard accelerators (Accelerator.h). Not owned. The base PreTranslateMessage
    // of a top-level window translates with it.
    void SetAcceleratorTable(HACCEL table);
    HACCEL GetAcceleratorTable() const;

    // Extra window bytes of the class (indexes from 0) and the GWL_/GWLP_ values.
    LONG_PTR GetWindowLongPtr(int index) const;
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value);   // returns the previous value

    // Messages. PostMessage is safe from any thread for as long as the object lives (or use
    // the free PostMessage with the handle); the message is dropped when the window is gone
    // before it is delivered.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // A key message on its way to the focus window is offered here first, from the focus window
    // up to its top-level window; TRUE stops it. Then the dialog manager of the top-level
    // window sees it (Dialog.h), then the focus window's procedure. The base translates the
    // accelerators of a top-level window that has a table.
    virtual BOOL PreTranslateMessage(MSG* msg);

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
    // DefWindowProc, which calls the window's class procedure. Derived classes override it for
    // their own messages and call it for the rest.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Passes the message being handled on to DefWindowProc; 0 outside a message.
    LRESULT Default();

    // A control's own notification (WM_COMMAND from it, WM_HSCROLL/WM_VSCROLL with it as the
    // scroll bar) reaches the control first: TRUE keeps it from the parent, with *result as the
    // parent's answer.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // The handlers. Unless noted they pass the message on with Default.
    virtual int OnCreate(CREATESTRUCT* cs);  // -1 fails the creation
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();                  // the default destroys the window
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);  // TRUE when handled; the base: FALSE
    virtual void OnPaint();                  // the default validates (erasing when asked)
    virtual void OnDrawOwed();               // what OweDrawing put off; the default draws nothing
    virtual BOOL OnEraseBkgnd(CDC* dc);      // the default fills with the class brush
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnEnable(BOOL enable);
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnCancelMode();             // the default releases the capture
    // WM_SETCURSOR for the window under the pointer (wnd); TRUE when the cursor was set. The
    // default asks the parent, then shows the class's cursor.
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual UINT OnGetDlgCode();
    virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    // WM_NOTIFY from a child or a bar: TRUE when handled, with *result as the answer. The
    // base: FALSE.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A sizable top-level window (WS_THICKFRAME) before each change of its size, by the program
    // or by the window manager: the new size is kept within the tracking sizes set here.
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    // The local files of a drop, in their order; the default takes none.
    virtual void OnDropFiles(const std::vector<CString>& paths);

    // Runs after the final destroy, when the window is gone. A window that owns its object
    // calls DeleteWhenSafe here.
    virtual void PostNcDestroy();

    // Deletes this object now, or, while a handler of it or a loop run for it is active,
    // as soon as the outermost of them has returned.
    void DeleteWhenSafe();

private:
    struct SActiveFrame;
    friend class CWndActiveScope;
    friend void SettleOwedDrawing(HWND hwnd);
    friend struct CWndTree;

    HWND m_hWnd = nullptr;
    std::unique_ptr<SWndState> m_state;
    SActiveFrame* m_frames = nullptr;        // active handlers and loops of this object, innermost first
    bool m_deletePending = false;
    bool m_inDestructor = false;
    bool m_layerOwned = false;               // a wrapper the layer made and deletes
};

// While it lives, the window's object is not deleted: a window destroyed meanwhile (by a
// handler, a nested loop, a pumped message) is deleted when the last guard and handler of it
// have returned. Code that pumps messages on behalf of a window holds one and asks it whether
// the window is still there before touching it again. An object that is deleted directly
// (not through its window's destruction) is gone all the same, and the guard reports it.
class CWndDeleteGuard
{
public:
    explicit CWndDeleteGuard(CWnd* wnd);
    ~CWndDeleteGuard();
    CWndDeleteGuard(const CWndDeleteGuard&) = delete;
    CWndDeleteGuard& operator=(const CWndDeleteGuard&) = delete;

    // The window was destroyed (or its object deleted) since the guard was made.
    BOOL IsDestroyed() const;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};

// By handle. IsWindow and PostMessage are safe from any thread; a posted message keeps its
// place in the one posting order of the UI thread's queue. Messages to a dead handle are
// dropped (SendMessage gives 0).
BOOL IsWindow(HWND hwnd);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Creates a window whose object is a plain wrapper of the class's kind, owned by the layer and
// deleted after the window's final destroy. NULL for an unknown class or a failed creation.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int cx, int cy, HWND parent, UINT id, void* createParam = nullptr);
BOOL DestroyWindow(HWND hwnd);

// The layer's default handling of every message, where class procedures end: WM_CLOSE destroys,
// WM_PAINT validates, WM_ERASEBKGND fills with the class brush, WM_CANCELMODE releases the
// capture, WM_SETTEXT and WM_GETTEXT keep the text, WM_SETICON and WM_GETICON the icons,
// WM_ACTIVATE focuses the window.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Grows a client rectangle to the outer rectangle that a window of that style has around it (the
// layer's fixed frame widths). Windows have no menu bar so far; menu must be FALSE.
BOOL AdjustWindowRectEx(CRect* rect, DWORD style, BOOL menu, DWORD exStyle);
// Sizes the window so that its client area is cx x cy within the frame it has now (for a
// top-level window the one the window manager draws, once reported), its top-left corner
// staying. A top-level window so sized (as a dialog made from its template is) keeps that
// client area when the window manager reports a frame of other widths later, as it keeps its
// outer size when it was last sized by that.
void SetWindowClientSize(CWnd* wnd, int cx, int cy);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Releases the capture without WM_CANCELMODE (the capture window's own release).
BOOL ReleaseCapture();
HWND GetCapture();
HWND GetFocus();

// The current state of a key as the input last reported it: bit 15 set while it is down. Knows
// VK_SHIFT, VK_CONTROL and VK_MENU.
SHORT GetKeyState(int vk);
