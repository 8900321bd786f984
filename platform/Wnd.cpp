#include "platform/Wnd.h"

#include "platform/Dispatcher_p.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue_p.h"
#include "platform/QtText_p.h"
#include "platform/WinApp.h"
#include "platform/Wnd_p.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
// Passes the widget's own events (the close box, moves and resizes by the window manager) to
// its window. Knows the window by handle only, so a late event of a widget whose window is
// gone reaches nothing.
class CWndEventFilter : public QObject
{
public:
    explicit CWndEventFilter(HWND hwnd, QObject* parent) : QObject(parent), m_hwnd(hwnd) {}
    void Forget() { m_hwnd = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HWND m_hwnd;
};

// Handles: never reused, so a stale handle can only fail. The table is written on the UI
// thread under the lock and read there without it; other threads read under the lock.
std::mutex g_tableMutex;
std::unordered_map<HWND, CWnd*> g_windows;
uintptr_t g_lastHandle = 0x10000;
QHash<const QWidget*, HWND> g_widgetWindows;

// Widgets whose Qt event is being handled right now: deleting one of them (or a parent) at
// once would pull it from under Qt, so it is deleted from the event loop instead.
std::vector<QWidget*> g_widgetsInEvent;

class CWidgetEventScope
{
public:
    explicit CWidgetEventScope(QWidget* widget) { g_widgetsInEvent.push_back(widget); }
    ~CWidgetEventScope() { g_widgetsInEvent.pop_back(); }
    CWidgetEventScope(const CWidgetEventScope&) = delete;
    CWidgetEventScope& operator=(const CWidgetEventScope&) = delete;
};

CWnd* Lookup(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    const auto found = g_windows.find(hwnd);
    return found == g_windows.end() ? nullptr : found->second;
}

HWND NewHandle()
{
    g_lastHandle += 2;
    return reinterpret_cast<HWND>(g_lastHandle);
}

QWidget* MakeClassWidget(const char* className, QWidget* parent, bool topLevel)
{
    const Qt::WindowFlags flags = topLevel ? Qt::Window : Qt::Widget;
    if (className && CString(className).CompareNoCase("STATIC") == 0) {
        auto* label = new QLabel(parent, flags);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    return new QWidget(parent, flags);
}

void DisposeWidget(QWidget* widget)
{
    for (QWidget* busy : g_widgetsInEvent) {
        for (QWidget* w = busy; w; w = w->parentWidget()) {
            if (w == widget) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
                return;
            }
        }
    }
    delete widget;
}

CRect FromQRect(const QRect& r)
{
    return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}

QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

UINT SizeKind(const QWidget* widget)
{
    if (widget->isWindow()) {
        if (widget->isMinimized())
            return SIZE_MINIMIZED;
        if (widget->isMaximized())
            return SIZE_MAXIMIZED;
    }
    return SIZE_RESTORED;
}
} // namespace

struct CWnd::SState
{
    QWidget* widget = nullptr;
    CWndEventFilter* filter = nullptr;
    HWND parent = nullptr;               // the parent of a child, the owner of a top-level window
    std::vector<HWND> children;          // child and owned windows, in creation order
    bool isChild = false;
    bool destroying = false;             // WM_DESTROY has been sent
    bool finalSent = false;              // WM_NCDESTROY has been sent
    DWORD style = 0;
    int id = 0;
    CString text;
    CRect rect;                          // parent's client coordinates (child) or screen
};

// The window tree operations, with access to every window's state.
struct CWndTree
{
    static CPoint ClientOrigin(const CWnd* wnd)
    {
        CPoint origin = wnd->m_state->rect.TopLeft();
        if (wnd->m_state->isChild) {
            if (const CWnd* parent = Lookup(wnd->m_state->parent))
                origin += ClientOrigin(parent);
        }
        return origin;
    }

    // Applies a new window rectangle and tells the window what changed.
    static void Place(CWnd* wnd, const CRect& rect)
    {
        const HWND hwnd = wnd->m_hWnd;
        const CRect old = wnd->m_state->rect;
        wnd->m_state->rect = rect;
        wnd->m_state->widget->setGeometry(ToQRect(rect));
        Notify(hwnd, old, rect);
    }

    static void Notify(HWND hwnd, const CRect& old, const CRect& now)
    {
        if (old.Size() != now.Size()) {
            if (CWnd* wnd = Lookup(hwnd))
                wnd->SendMessage(WM_SIZE, SizeKind(wnd->m_state->widget),
                                 MAKELPARAM(static_cast<WORD>(now.Width()), static_cast<WORD>(now.Height())));
        }
        if (old.TopLeft() != now.TopLeft()) {
            if (CWnd* wnd = Lookup(hwnd))
                wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(now.left), static_cast<WORD>(now.top)));
        }
    }

    // The widget was moved or resized by Qt (the window manager, a maximised show).
    static void SyncFromWidget(HWND hwnd)
    {
        CWnd* wnd = Lookup(hwnd);
        if (!wnd)
            return;
        const CRect now = FromQRect(wnd->m_state->widget->geometry());
        const CRect old = wnd->m_state->rect;
        if (now == old)
            return;
        wnd->m_state->rect = now;
        Notify(hwnd, old, now);
    }

    static std::vector<HWND> Children(HWND hwnd, bool owned)
    {
        std::vector<HWND> result;
        if (CWnd* wnd = Lookup(hwnd)) {
            for (HWND child : wnd->m_state->children) {
                const CWnd* c = Lookup(child);
                if (c && c->m_state->isChild != owned)
                    result.push_back(child);
            }
        }
        return result;
    }

    // Owned windows are destroyed completely first; then WM_DESTROY goes from the window
    // down through its children.
    static void BeginDestroy(HWND hwnd)
    {
        for (HWND owned : Children(hwnd, true)) {
            if (CWnd* w = Lookup(owned))
                w->DestroyWindow();
        }
        CWnd* wnd = Lookup(hwnd);
        if (!wnd || wnd->m_state->destroying)
            return;
        wnd->m_state->destroying = true;
        wnd->SendMessage(WM_DESTROY);
        for (HWND child : Children(hwnd, false))
            BeginDestroy(child);
    }

    // WM_NCDESTROY goes to the children first, each followed by its PostNcDestroy; the window
    // itself comes last. Children created meanwhile get their WM_DESTROY here.
    static void FinishDestroy(HWND hwnd)
    {
        for (HWND child : Children(hwnd, false)) {
            BeginDestroy(child);
            FinishDestroy(child);
        }
        for (HWND owned : Children(hwnd, true)) {
            if (CWnd* w = Lookup(owned))
                w->DestroyWindow();
        }
        CWnd* wnd = Lookup(hwnd);
        if (!wnd)
            return;
        CWnd::SActiveFrame frame(wnd);
        if (!wnd->m_state->finalSent) {
            wnd->m_state->finalSent = true;
            wnd->SendMessage(WM_NCDESTROY);
            if (frame.IsGone())
                return;   // deleted by its handler; its destructor has finished the job
        }
        Detach(wnd);
        wnd->PostNcDestroy();
    }

    static QWidget* Widget(HWND hwnd)
    {
        const CWnd* wnd = Lookup(hwnd);
        return wnd ? wnd->m_state->widget : nullptr;
    }

    // The window is gone: the object stays, without handle.
    static void Detach(CWnd* wnd)
    {
        const HWND hwnd = wnd->m_hWnd;
        KillWindowTimers(hwnd);
        if (CWnd* parent = Lookup(wnd->m_state->parent))
            std::erase(parent->m_state->children, hwnd);
        {
            std::lock_guard<std::mutex> lock(g_tableMutex);
            g_windows.erase(hwnd);
        }
        QWidget* widget = wnd->m_state->widget;
        g_widgetWindows.remove(widget);
        wnd->m_state->filter->Forget();
        wnd->m_state.reset();
        wnd->m_hWnd = nullptr;
        DisposeWidget(widget);

        // The end of the main window ends the application's message loop.
        if (CWinApp* app = GetApp(); app && app->GetMainWnd() == wnd) {
            app->SetMainWnd(nullptr);
            PostQuitMessage(0);
        }
    }
};

bool CWndEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_hwnd || !watched->isWidgetType())
        return false;
    QWidget* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Close:
        // The close box asks the window; its WM_CLOSE handling decides.
        event->ignore();
        if (CWnd* wnd = Lookup(m_hwnd)) {
            CWidgetEventScope scope(widget);
            wnd->SendMessage(WM_CLOSE);
        }
        return true;
    case QEvent::Move:
    case QEvent::Resize: {
        CWidgetEventScope scope(widget);
        CWndTree::SyncFromWidget(m_hwnd);
        return false;
    }
    default:
        return false;
    }
}

// CWnd

const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    m_inDestructor = true;
    if (m_hWnd) {
        if (!m_state->destroying)
            DestroyWindow();
        else
            CWndTree::FinishDestroy(m_hWnd);   // deleted while its destruction was under way
    }
    for (SActiveFrame* frame = m_frames; frame; frame = frame->m_outer)
        frame->m_gone = true;
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                  CWnd* parent, UINT id, void* createParam)
{
    assert(IsUiThread() && GetApp());
    if (m_hWnd)
        return FALSE;

    CREATESTRUCT cs;
    cs.lpCreateParams = createParam;
    cs.hMenu = id;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.x = rect.left;
    cs.y = rect.top;
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;

    // Whatever the handlers do, this object outlives the call.
    SActiveFrame frame(this);
    if (!PreCreateWindow(cs))
        return FALSE;
    const bool isChild = (cs.style & WS_CHILD) != 0;
    CWnd* parentWnd = FromHandle(cs.hwndParent);
    if (isChild && !parentWnd)
        return FALSE;

    auto state = std::make_unique<SState>();
    state->isChild = isChild;
    state->parent = parentWnd ? parentWnd->m_hWnd : nullptr;
    state->style = cs.style & ~WS_VISIBLE;
    state->id = static_cast<int>(cs.hMenu);
    state->rect = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    state->widget = MakeClassWidget(cs.lpszClass, parentWnd ? parentWnd->m_state->widget : nullptr, !isChild);
    state->widget->setAttribute(Qt::WA_QuitOnClose, false);
    state->widget->hide();   // a child stays hidden, also when its parent is shown, until shown itself
    state->widget->setGeometry(ToQRect(state->rect));

    const HWND hwnd = NewHandle();
    state->filter = new CWndEventFilter(hwnd, state->widget);
    state->widget->installEventFilter(state->filter);
    g_widgetWindows.insert(state->widget, hwnd);
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        g_windows.emplace(hwnd, this);
    }
    if (parentWnd)
        parentWnd->m_state->children.push_back(hwnd);
    m_state = std::move(state);
    m_hWnd = hwnd;
    SetWindowText(cs.lpszName);

    // Handlers may destroy the window (or even delete the object) on the way.
    const auto alive = [&] { return !frame.IsGone() && m_hWnd == hwnd; };
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (alive())
            DestroyWindow();
        return FALSE;
    }
    if (!alive())
        return FALSE;
    const CRect r = m_state->rect;
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.Width()), static_cast<WORD>(r.Height())));
    if (!alive())
        return FALSE;
    SendMessage(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
    if (!alive())
        return FALSE;
    if (cs.style & WS_VISIBLE)
        ShowWindow((cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return alive() ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow()
{
    assert(IsUiThread());
    if (!m_hWnd || m_state->destroying)
        return FALSE;
    const HWND hwnd = m_hWnd;
    SActiveFrame frame(this);
    CWndTree::BeginDestroy(hwnd);
    CWndTree::FinishDestroy(hwnd);
    return TRUE;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    assert(IsUiThread());
    return Lookup(hwnd);
}

DWORD CWnd::GetStyle() const
{
    if (!m_hWnd)
        return 0;
    return m_state->style | (m_state->widget->isHidden() ? 0 : WS_VISIBLE);
}

int CWnd::GetDlgCtrlID() const
{
    return m_hWnd ? m_state->id : 0;
}

int CWnd::SetDlgCtrlID(int id)
{
    if (!m_hWnd)
        return 0;
    const int previous = m_state->id;
    m_state->id = id;
    return previous;
}

CWnd* CWnd::GetParent() const
{
    return m_hWnd ? Lookup(m_state->parent) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (!m_hWnd)
        return nullptr;
    for (HWND child : m_state->children) {
        CWnd* c = Lookup(child);
        if (c && c->m_state->isChild && c->m_state->id == id)
            return c;
    }
    return nullptr;
}

CWnd* CWnd::GetTopWindow() const
{
    if (!m_hWnd)
        return nullptr;
    // Qt keeps siblings bottom to top.
    const QObjectList& list = m_state->widget->children();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->isWidgetType())
            continue;
        const HWND hwnd = g_widgetWindows.value(static_cast<QWidget*>(*it), nullptr);
        CWnd* c = Lookup(hwnd);
        if (c && c->m_state->isChild && c->m_state->parent == m_hWnd)
            return c;
    }
    return nullptr;
}

void CWnd::SetWindowText(const char* text)
{
    if (!m_hWnd)
        return;
    m_state->text = text;
    QWidget* widget = m_state->widget;
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(ToQString(m_state->text));
    if (widget->isWindow())
        widget->setWindowTitle(ToQString(m_state->text));
}

CString CWnd::GetWindowText() const
{
    return m_hWnd ? m_state->text : CString();
}

int CWnd::GetWindowText(CString& text) const
{
    text = GetWindowText();
    return text.GetLength();
}

int CWnd::GetWindowTextLength() const
{
    return m_hWnd ? m_state->text.GetLength() : 0;
}

BOOL CWnd::ShowWindow(int cmdShow)
{
    if (!m_hWnd)
        return FALSE;
    QWidget* widget = m_state->widget;
    const BOOL wasVisible = (GetStyle() & WS_VISIBLE) != 0;
    const bool window = widget->isWindow();
    switch (cmdShow) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        window ? widget->showMaximized() : widget->show();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        window ? widget->showMinimized() : widget->show();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        window ? widget->showNormal() : widget->show();
        break;
    default:
        widget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_hWnd && m_state->widget->isVisible();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(const CRect& rect, BOOL repaint)
{
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    assert(IsUiThread());
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    QWidget* widget = m_state->widget;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == &wndBottom)
            widget->lower();
        else if (insertAfter && insertAfter != &wndTop && insertAfter != &wndTopMost &&
                 insertAfter != &wndNoTopMost && insertAfter->m_hWnd)
            widget->stackUnder(insertAfter->m_state->widget);
        else
            widget->raise();
    }
    CRect rect = m_state->rect;
    if (!(flags & SWP_NOMOVE))
        rect.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(0, cx);
        rect.bottom = rect.top + std::max(0, cy);
    }
    if (rect != m_state->rect)
        CWndTree::Place(this, rect);
    if (CWnd* self = Lookup(hwnd)) {
        if (flags & SWP_SHOWWINDOW)
            self->ShowWindow(SW_SHOWNA);
        else if (flags & SWP_HIDEWINDOW)
            self->ShowWindow(SW_HIDE);
    }
    return TRUE;
}

void CWnd::BringWindowToTop()
{
    if (!m_hWnd)
        return;
    m_state->widget->raise();
    if (m_state->widget->isWindow() && m_state->widget->isVisible())
        m_state->widget->activateWindow();
}

void CWnd::GetClientRect(CRect* rect) const
{
    if (!m_hWnd) {
        rect->SetRectEmpty();
        return;
    }
    *rect = CRect(CPoint(0, 0), m_state->rect.Size());
}

void CWnd::GetWindowRect(CRect* rect) const
{
    if (!m_hWnd) {
        rect->SetRectEmpty();
        return;
    }
    *rect = CRect(CWndTree::ClientOrigin(this), m_state->rect.Size());
}

void CWnd::ClientToScreen(CPoint* point) const
{
    if (m_hWnd)
        *point += CWndTree::ClientOrigin(this);
}

void CWnd::ClientToScreen(CRect* rect) const
{
    if (m_hWnd)
        rect->OffsetRect(CWndTree::ClientOrigin(this));
}

void CWnd::ScreenToClient(CPoint* point) const
{
    if (m_hWnd)
        *point -= CWndTree::ClientOrigin(this);
}

void CWnd::ScreenToClient(CRect* rect) const
{
    if (m_hWnd)
        rect->OffsetRect(-CWndTree::ClientOrigin(this));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    assert(IsUiThread());
    if (!m_hWnd)
        return 0;
    SActiveFrame frame(this);
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    assert(IsUiThread());
    if (!m_hWnd)
        return 0;
    SetWindowTimer(m_hWnd, id, elapseMs);
    return id ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    assert(IsUiThread());
    return m_hWnd && KillWindowTimer(m_hWnd, id);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    return ShowMessageBox(this, text, caption, type);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy();
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
               HIWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case WM_MOVE:
        OnMove(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
        return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow();
    return 0;
}

int CWnd::OnCreate(CREATESTRUCT*)
{
    return 0;
}

void CWnd::OnDestroy() {}
void CWnd::OnNcDestroy() {}
void CWnd::OnTimer(UINT_PTR) {}

void CWnd::OnClose()
{
    DefWindowProc(WM_CLOSE, 0, 0);
}

void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::DeleteWhenSafe()
{
    if (m_inDestructor)
        return;
    if (m_frames)
        m_deletePending = true;
    else
        delete this;
}

// By handle

BOOL IsWindow(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_windows.count(hwnd) != 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd))
        return FALSE;
    CMessageQueue::Instance().Post(MSG{hwnd, message, wParam, lParam});
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? wnd->SendMessage(message, wParam, lParam) : 0;
}

// Platform internals

void DeliverQueuedMessage(const MSG& msg)
{
    if (CWnd* wnd = Lookup(msg.hwnd))
        wnd->SendMessage(msg.message, msg.wParam, msg.lParam);
}

void DestroyRemainingWindows()
{
    // Handlers may create or destroy windows on the way, so the table is looked at afresh.
    for (size_t left = g_windows.size(); left > 0;) {
        std::vector<HWND> topLevel;
        for (const auto& [hwnd, wnd] : g_windows) {
            if (!wnd->GetParent())
                topLevel.push_back(hwnd);
        }
        for (HWND hwnd : topLevel) {
            if (CWnd* wnd = Lookup(hwnd))
                wnd->DestroyWindow();
        }
        if (topLevel.empty() || g_windows.size() >= left)
            break;
        left = g_windows.size();
    }
}

QWidget* WidgetOfWindow(HWND hwnd)
{
    return CWndTree::Widget(hwnd);
}
