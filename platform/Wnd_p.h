// Window internals shared inside the platform layer. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Wnd.h"

#include <optional>
#include <vector>

class QObject;
class QWidget;
class CSurfaceWidget;
struct SWndClass;

// Everything the layer keeps about a live window. Owned by the window's object; it moves with
// the window when another object takes the window over.
struct SWndState
{
    QWidget* widget = nullptr;
    CSurfaceWidget* surface = nullptr;   // our own drawn windows; NULL for Qt-driven controls
    QObject* filter = nullptr;
    const SWndClass* wndClass = nullptr;
    HWND parent = nullptr;               // the parent of a child, the owner of a top-level window
    std::vector<HWND> children;          // child and owned windows, in creation order
    bool isChild = false;
    bool destroying = false;             // WM_DESTROY has been sent
    bool finalSent = false;              // WM_NCDESTROY has been sent
    bool visible = false;                // its own shown state
    DWORD style = 0;                     // without WS_VISIBLE
    DWORD exStyle = 0;
    int id = 0;
    CString text;
    CRect rect;                          // outer: parent's client coordinates (child) or screen
    CRect frame;                         // widths of the non-client frame (left, top, right, bottom)
    std::optional<CRect> reportedFrame;  // a top-level window's frame as the window manager reported it
    // A shown top-level window's client area on the screen where the program put it last, until
    // the display tells of it there; the places the program had it at before since it was shown,
    // which the display may still tell of; whether the window manager is yet to frame it since.
    std::optional<CRect> placeAwaited;
    std::vector<CRect> placesBefore;
    bool framingAwaited = false;
    // It was hidden after the window manager had framed it; shown again, what the display
    // tells of its place is the window manager's answer to the place asked for until it has it
    // where the program put it.
    bool shownBefore = false;
    bool showAnswerAwaited = false;
    int placeRequests = 0;               // the place awaited asked for again
    // The display told of an earlier size since, or the reported frame changed the size of the
    // client area: a window manager may answer an earlier size (again) after it has shown the
    // window as asked (fluxbox; openbox on a busy machine), so earlier places stay no news.
    bool earlierSizeAwaited = false;
    bool placing = false;                // the layer itself is setting the widget's geometry
    // Its size was last given as that of its client area (a dialog's template,
    // SetWindowClientSize), which it keeps when the window manager reports a frame of other
    // widths; a window last given an outer size keeps that.
    bool sizedByClient = false;
    std::vector<unsigned char> extra;    // the class's extra window bytes
    LONG_PTR userData = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HACCEL accel = nullptr;
    // Painting: the invalid part of the client area, and whether it is to be erased.
    CRect update;
    bool eraseOwed = false;
    bool paintTaken = false;             // BeginPaint ran for the WM_PAINT being delivered
    ULONG paints = 0;                    // BeginPaint calls, for tests
    bool drawingOwed = false;            // CWnd::OweDrawing since the last OnDrawOwed
    // Dialogs: the control that gets the focus back on activation, the default button's id.
    bool isDialog = false;
    HWND dialogFocus = nullptr;
    UINT defId = 0;
};

// Hands a queued message to its window; a message for a window that is gone is dropped.
void DeliverQueuedMessage(const MSG& msg);

// The drawing the window owes (CWnd::OweDrawing) done now; Below also that of its descendants,
// Above that of its parents up to its top-level window.
void SettleOwedDrawing(HWND hwnd);
void SettleOwedDrawingBelow(HWND hwnd);
void SettleOwedDrawingAbove(HWND hwnd);

// Destroys every window still alive (the application ends).
void DestroyRemainingWindows();

// UI thread only: the object and state of a live window, NULL otherwise.
CWnd* LookupWindow(HWND hwnd);
SWndState* WindowState(HWND hwnd);
// The widget behind a live window, NULL otherwise.
QWidget* WidgetOfWindow(HWND hwnd);
// The nearest window whose widget this is or lies in, within the widget's own top-level widget;
// NULL if none.
HWND WindowAtWidget(const QWidget* widget);

// The screen position of a window's client origin.
CPoint ClientOrigin(HWND hwnd);
// The frame widths that a style gives: left, top, right and bottom. A top-level window's frame is
// this estimate until the window manager reports the frame it draws (WindowFrameReported).
CRect FrameWidths(DWORD style, DWORD exStyle);
// The least outer size of a top-level window that the window manager frames (one with a caption
// or a sizing frame): the desktop's minimum tracking size, the window's own WM_GETMINMAXINFO
// minimum and its frame with a client area. 0, 0 for other windows.
CSize MinimumWindowSize(HWND hwnd);
// The window manager draws a frame of these widths (left, top, right, bottom) around the
// top-level window: it becomes the window's frame, the outer rectangle of a window in its
// normal state staying where it is.
void WindowFrameReported(HWND hwnd, const CRect& extents);
// The client origin on the screen where the program put a shown top-level window last, while
// the display may still tell of earlier places; none once it has told of it there.
std::optional<CPoint> AwaitedClientOrigin(HWND hwnd);
// The display shows the window where the program put it last (its client area at the awaited
// origin, found by asking the display after it told of a change Qt passes on as none): an
// earlier place told after this is a move by the window manager or the operator.
void WindowPlaceShown(HWND hwnd);
// The window's size was given as that of its client area (see SWndState::sizedByClient).
void MarkWindowSizedByContent(HWND hwnd);
// The top-level window of a window (itself for one).
HWND TopLevelOf(HWND hwnd);
// hwnd is ancestor or lies below it through child windows.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
// It or one of its parents up to its top-level window is disabled.
bool IsInputBlocked(HWND hwnd);
// The live child windows (not owned ones), in creation order.
std::vector<HWND> ChildWindows(HWND hwnd);

// While it lives, the widget counts as busy in a Qt event of its own: destroying its window
// meanwhile deletes the widget later, from the event loop. Controls call into Qt under it
// whenever Qt may call back into the program (signals, event handlers).
class CWidgetBusyScope
{
public:
    explicit CWidgetBusyScope(QWidget* widget);
    ~CWidgetBusyScope();
    CWidgetBusyScope(const CWidgetBusyScope&) = delete;
    CWidgetBusyScope& operator=(const CWidgetBusyScope&) = delete;
};

// Marks a handler or a loop of the object as running for as long as it lives. An object that
// is deleted meanwhile marks the frame gone, so nothing touches it after; an object whose
// deletion was deferred (DeleteWhenSafe) is deleted when its outermost frame ends. A frame of
// SendMessage carries its message, for Default.
struct CWnd::SActiveFrame
{
    explicit SActiveFrame(CWnd* wnd, const MSG* message = nullptr)
        : m_wnd(wnd), m_outer(wnd->m_frames), m_message(message)
    {
        wnd->m_frames = this;
    }
    ~SActiveFrame()
    {
        if (m_gone)
            return;
        m_wnd->m_frames = m_outer;
        if (!m_outer && m_wnd->m_deletePending) {
            m_wnd->m_deletePending = false;
            delete m_wnd;
        }
    }
    SActiveFrame(const SActiveFrame&) = delete;
    SActiveFrame& operator=(const SActiveFrame&) = delete;

    bool IsGone() const { return m_gone; }

    CWnd* m_wnd;
    SActiveFrame* m_outer;
    const MSG* m_message;
    bool m_gone = false;
};

// An active frame for a window that may be NULL: a loop or a call run on behalf of a window.
class CWndActiveScope
{
public:
    explicit CWndActiveScope(CWnd* wnd) { if (wnd) m_frame.emplace(wnd); }
    CWndActiveScope(const CWndActiveScope&) = delete;
    CWndActiveScope& operator=(const CWndActiveScope&) = delete;

    // The object was deleted while the scope was active.
    bool IsGone() const { return m_frame && m_frame->IsGone(); }

private:
    std::optional<CWnd::SActiveFrame> m_frame;
};
