#include "platform/Wnd.h"

#include "platform/Accelerator.h"
#include "platform/Button.h"
#include "platform/Cursor.h"
#include "platform/Cursor_p.h"
#include "platform/Dc.h"
#include "platform/Dispatcher_p.h"
#include "platform/Font_p.h"
#include "platform/FrameReports_p.h"
#include "platform/Icon_p.h"
#include "platform/Input_p.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue_p.h"
#include "platform/Paint_p.h"
#include "platform/QtText_p.h"
#include "platform/Screens.h"
#include "platform/Signals_p.h"
#include "platform/Surface_p.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"
#include "platform/LoopDepth_p.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace
{
// Passes the widget's own events (the close box, moves and resizes by the window manager, the
// mouse, activation) to its window. Knows the window by handle only, so a late event of a
// widget whose window is gone reaches nothing.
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

using CWidgetEventScope = CWidgetBusyScope;

// Top-level windows, topmost first. Qt does not report how top-level windows stack (the
// offscreen platform keeps no order at all), so the layer keeps the order itself.
std::vector<HWND> g_stacking;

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

Qt::WindowFlags TopLevelFlags(DWORD style, DWORD exStyle, bool dialog)
{
    Qt::WindowFlags flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : (dialog ? Qt::Dialog : Qt::Window);
    if ((style & WS_CAPTION) != WS_CAPTION)
        return flags | Qt::FramelessWindowHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Parses a decimal integer with optional blanks around it; false when it is none or too big.
bool ParseInt(const CString& text, bool isSigned, int64_t* value)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (isSigned && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return false;
    v = negative ? -v : v;
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : v > UINT32_MAX)
        return false;
    *value = v;
    return true;
}
} // namespace

CWidgetBusyScope::CWidgetBusyScope(QWidget* widget)
{
    g_widgetsInEvent.push_back(widget);
}

CWidgetBusyScope::~CWidgetBusyScope()
{
    g_widgetsInEvent.pop_back();
}

// The window tree operations, with access to every window's state.
struct CWndTree
{
    static SWndState* S(const CWnd* wnd) { return wnd->m_state.get(); }

    // Whether the top-level window hwnd is owned by owner, directly or through other owners.
    static bool IsOwnedBy(HWND hwnd, HWND owner)
    {
        for (const CWnd* w = Lookup(hwnd); w && S(w)->parent; w = Lookup(S(w)->parent))
            if (S(w)->parent == owner)
                return true;
        return false;
    }

    // Moves a top-level window with the windows it owns to the top (after NULL), the bottom
    // (after &CWnd::wndBottom) or right below another top-level window; the owned windows keep
    // their order and stay above their owner.
    static void Restack(HWND hwnd, const CWnd* after)
    {
        if (after && after->m_hWnd == hwnd)
            return;
        std::vector<HWND> group;
        for (HWND w : g_stacking)
            if (w != hwnd && IsOwnedBy(w, hwnd))
                group.push_back(w);
        if (after && after->m_hWnd && std::find(group.begin(), group.end(), after->m_hWnd) != group.end())
            return;
        group.push_back(hwnd);
        std::erase_if(g_stacking, [&](HWND w) { return std::find(group.begin(), group.end(), w) != group.end(); });
        auto place = g_stacking.begin();
        if (after == &CWnd::wndBottom)
            place = g_stacking.end();
        else if (after && after->m_hWnd)
            if (auto found = std::find(g_stacking.begin(), g_stacking.end(), after->m_hWnd); found != g_stacking.end())
                place = found + 1;
        g_stacking.insert(place, group.begin(), group.end());
    }

    // Where the widget goes: a child's widget is its whole window, placed in the parent's
    // widget behind the parent's frame; a top-level window's widget is its client area.
    static QRect WidgetGeometry(const SWndState* s)
    {
        if (s->isChild) {
            CRect r = s->rect;
            if (const CWnd* parent = Lookup(s->parent); parent && S(parent)->isChild)
                r.OffsetRect(S(parent)->frame.left, S(parent)->frame.top);
            return ToQRect(r);
        }
        const CRect& f = s->frame;
        return ToQRect(CRect(s->rect.left + f.left, s->rect.top + f.top, s->rect.right - f.right,
                             s->rect.bottom - f.bottom));
    }

    static CRect RectFromWidget(const SWndState* s, const QRect& geometry)
    {
        CRect r = FromQRect(geometry);
        if (s->isChild) {
            if (const CWnd* parent = Lookup(s->parent); parent && S(parent)->isChild)
                r.OffsetRect(-S(parent)->frame.left, -S(parent)->frame.top);
            return r;
        }
        const CRect& f = s->frame;
        return CRect(r.left - f.left, r.top - f.top, r.right + f.right, r.bottom + f.bottom);
    }

    static CSize ClientSize(const SWndState* s)
    {
        const CRect& f = s->frame;
        return CSize(std::max<LONG>(0, s->rect.Width() - f.left - f.right),
                     std::max<LONG>(0, s->rect.Height() - f.top - f.bottom));
    }

    // Sets the widget where the window is; what Qt tells of the widget meanwhile is the layer's
    // own doing, no news of the display.
    static void ApplyGeometry(HWND hwnd, SWndState* s)
    {
        s->placing = true;
        s->widget->setGeometry(WidgetGeometry(s));
        if (SWndState* still = WindowState(hwnd))
            still->placing = false;
    }

    // Where a top-level window's client area lies on the screen, as the layer has put it.
    static CRect ClientOnScreen(const SWndState* s) { return FromQRect(WidgetGeometry(s)); }

    static constexpr size_t kPlacesKept = 8;
    // How often the place awaited is asked for again when the display tells of an earlier one;
    // told of one once more, the layer takes it as the window manager's.
    static constexpr int kPlaceRequestsAtMost = 3;

    // What the display tells is of an earlier place: its origin, or a size other than the one
    // awaited that the window had before.
    static bool WasBefore(const SWndState* s, const CRect& told)
    {
        const bool resized = told.Size() != s->placeAwaited->Size();
        return std::any_of(s->placesBefore.begin(), s->placesBefore.end(), [&](const CRect& earlier) {
            return earlier.TopLeft() == told.TopLeft() || (resized && earlier.Size() == told.Size());
        });
    }

    // The display tells of a window shown again at told. A window manager answers the place
    // asked for at a show by its own rule (some put the client area where the frame was asked
    // for, up and left by the frame's widths, and not always the same way): until the display
    // has the window where the program has it, its first words of another place of the same
    // size are that answer, and the layer asks for its place again. TRUE where it did, and where
    // it is to wait for the frame report before it may judge.
    static bool TakeShowAnswer(HWND hwnd, SWndState* s, const CRect& told)
    {
        if (!s->showAnswerAwaited || !s->placeAwaited || told.Size() != s->placeAwaited->Size())
            return false;
        if (told == *s->placeAwaited) {
            s->showAnswerAwaited = false;
            return false;
        }
        if (s->framingAwaited)
            return true;
        if (s->placeRequests >= kPlaceRequestsAtMost) {
            s->showAnswerAwaited = false;
            return false;
        }
        ++s->placeRequests;
        ApplyGeometry(hwnd, s);
        return true;
    }

    // The program has put a shown top-level window's client area where it now is, from where
    // it was (before): until the display tells of it there, it may still tell of the earlier
    // places, and those are no news.
    static void AwaitPlace(SWndState* s, const CRect& before)
    {
        if (s->isChild || !s->visible || s->widget->isMaximized() || s->widget->isFullScreen())
            return;
        const CRect now = ClientOnScreen(s);
        for (const CRect& earlier : {s->placeAwaited.value_or(now), before}) {
            if (earlier == now || std::find(s->placesBefore.begin(), s->placesBefore.end(), earlier) != s->placesBefore.end())
                continue;
            if (s->placesBefore.size() == kPlacesKept)
                s->placesBefore.erase(s->placesBefore.begin());
            s->placesBefore.push_back(earlier);
        }
        std::erase_if(s->placesBefore, [&](const CRect& earlier) { return earlier.TopLeft() == now.TopLeft(); });
        s->placeAwaited = now;
        s->placeRequests = 0;
        s->earlierSizeAwaited = false;
    }

    static void ForgetPlaces(SWndState* s)
    {
        s->earlierSizeAwaited = false;
        s->placeAwaited.reset();
        s->placesBefore.clear();
        s->placeRequests = 0;
    }

    // The client area's origin in the parent's client area (a child) or on the screen.
    static CPoint OwnClientOrigin(const SWndState* s) { return s->rect.TopLeft() + CSize(s->frame.left, s->frame.top); }

    static CPoint ClientOriginOf(const CWnd* wnd)
    {
        const SWndState* s = S(wnd);
        CPoint origin = OwnClientOrigin(s);
        if (s->isChild) {
            if (const CWnd* parent = Lookup(s->parent))
                origin += ClientOriginOf(parent);
        }
        return origin;
    }

    static constexpr int kMaxTrackSize = 32767;

    // The window manager frames a top-level window with a caption or a sizing frame.
    static bool HasOuterFrame(const SWndState* s)
    {
        return !s->isChild && ((s->style & WS_CAPTION) == WS_CAPTION || (s->style & WS_THICKFRAME));
    }

    // The least and the greatest outer size of a framed top-level window: the desktop's minimum
    // tracking size, what WM_GETMINMAXINFO asks and room for its frame with a client area. A
    // window smaller than its frame would have no client area, which the display never shows.
    // Nothing for other windows.
    static std::optional<std::pair<CSize, CSize>> SizeLimits(HWND hwnd)
    {
        CWnd* wnd = Lookup(hwnd);
        if (!wnd || !HasOuterFrame(S(wnd)))
            return std::nullopt;
        MINMAXINFO info;
        info.ptMinTrackSize = CPoint(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
        info.ptMaxTrackSize = CPoint(kMaxTrackSize, kMaxTrackSize);
        info.ptMaxSize = info.ptMaxTrackSize;
        wnd->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        wnd = Lookup(hwnd);
        if (!wnd)
            return std::nullopt;
        const CRect& f = S(wnd)->frame;
        const CSize least(std::max({info.ptMinTrackSize.x, GetSystemMetrics(SM_CXMINTRACK), f.left + f.right + 1}),
                          std::max({info.ptMinTrackSize.y, GetSystemMetrics(SM_CYMINTRACK), f.top + f.bottom + 1}));
        return std::pair(least, CSize(std::max(least.cx, info.ptMaxTrackSize.x), std::max(least.cy, info.ptMaxTrackSize.y)));
    }

    // A framed top-level window's new outer rectangle kept within its limits (its top-left
    // corner stays).
    static void LimitSize(HWND hwnd, CRect& rect)
    {
        const auto limits = SizeLimits(hwnd);
        if (!limits)
            return;
        const auto& [least, most] = *limits;
        rect.right = rect.left + std::clamp(rect.Width(), least.cx, most.cx);
        rect.bottom = rect.top + std::clamp(rect.Height(), least.cy, most.cy);
    }

    // What the window owes is drawn at the size it was worked out for; NULL when the window
    // went meanwhile.
    static SWndState* SettleBeforeResize(HWND hwnd)
    {
        SettleOwedDrawing(hwnd);
        CWnd* wnd = Lookup(hwnd);
        return wnd ? S(wnd) : nullptr;
    }

    // Applies a new window rectangle and tells the window what changed.
    static void Place(CWnd* wnd, CRect rect, bool repaint)
    {
        const HWND hwnd = wnd->m_hWnd;
        SWndState* s = S(wnd);
        if (s->wndClass->fixedHeight > 0)
            rect.bottom = rect.top + s->wndClass->fixedHeight;
        if (rect.Size() != s->rect.Size()) {
            LimitSize(hwnd, rect);
            s = SettleBeforeResize(hwnd);
            if (!s)
                return;
            s->sizedByClient = false;
        }
        const CPoint oldOrigin = OwnClientOrigin(s);
        const CSize oldClient = ClientSize(s);
        const CRect before = ClientOnScreen(s);
        s->rect = rect;
        ApplyGeometry(hwnd, s);
        s = WindowState(hwnd);
        if (!s)
            return;
        AwaitPlace(s, before);
        WindowPlaced(hwnd, ClientSize(s) != oldClient, repaint);
        Notify(hwnd, oldOrigin, oldClient);
    }

    static void Notify(HWND hwnd, CPoint oldOrigin, CSize oldClient)
    {
        CWnd* wnd = Lookup(hwnd);
        if (!wnd)
            return;
        const CSize client = ClientSize(S(wnd));
        if (client != oldClient)
            wnd->SendMessage(WM_SIZE, SizeKind(S(wnd)->widget),
                             MAKELPARAM(static_cast<WORD>(client.cx), static_cast<WORD>(client.cy)));
        wnd = Lookup(hwnd);
        if (wnd && oldOrigin != OwnClientOrigin(S(wnd))) {
            const CPoint origin = OwnClientOrigin(S(wnd));
            wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
        }
    }

    // The window manager has reported the frame it draws around a top-level window: from now on
    // that is the window's frame. A window in its normal state keeps the place the program gave
    // it, its outer rectangle's top-left corner, and the size it was given: its client area's
    // where it was sized by that (its content), else its outer size; a maximised one keeps the
    // client area the window manager gave it.
    static void TakeReportedFrame(HWND hwnd, const CRect& extents)
    {
        CWnd* wnd = Lookup(hwnd);
        if (!wnd || S(wnd)->isChild)
            return;
        // A window with a title bar is framed; a report of no frame at all is the window
        // manager letting the window go as it is hidden, not the frame it shows it with.
        if (extents.IsRectNull() && HasOuterFrame(S(wnd)))
            return;
        S(wnd)->reportedFrame = extents;
        const bool wasAwaited = S(wnd)->framingAwaited;
        S(wnd)->framingAwaited = false;
        if (S(wnd)->frame == extents) {
            // Shown again: what the display told of it meanwhile may be the window manager's
            // answer to the place asked for.
            SWndState* s = S(wnd);
            if (const CRect told = FromQRect(s->widget->geometry());
                wasAwaited && s->showAnswerAwaited && !s->placing && s->placeAwaited && told != *s->placeAwaited)
                TakeShowAnswer(hwnd, s, told);
            return;
        }
        SWndState* s = SettleBeforeResize(hwnd);
        if (!s)
            return;
        const CPoint oldOrigin = OwnClientOrigin(s);
        const CSize oldClient = ClientSize(s);
        const CRect before = ClientOnScreen(s);
        s->frame = extents;
        const QWidget* widget = s->widget;
        if (widget->isMaximized() || widget->isFullScreen()) {
            s->rect = RectFromWidget(s, widget->geometry());
        } else {
            CRect rect = s->rect;
            if (s->sizedByClient)
                rect = CRect(rect.TopLeft(), oldClient + CSize(extents.left + extents.right, extents.top + extents.bottom));
            LimitSize(hwnd, rect);
            wnd = Lookup(hwnd);
            if (!wnd)
                return;
            s = S(wnd);
            s->rect = rect;
            ApplyGeometry(hwnd, s);
            s = WindowState(hwnd);
            if (!s)
                return;
            AwaitPlace(s, before);
            // The window manager had the window at its earlier client size on its way to the
            // frame, and may answer that size late, also after it has shown the one asked for.
            if (ClientSize(s) != oldClient)
                s->earlierSizeAwaited = true;
        }
        WindowPlaced(hwnd, ClientSize(s) != oldClient, true);
        Notify(hwnd, oldOrigin, oldClient);
    }

    // The widget was moved or resized by Qt (the window manager, a maximised show).
    static void SyncFromWidget(HWND hwnd)
    {
        CWnd* wnd = Lookup(hwnd);
        if (!wnd)
            return;
        SWndState* s = S(wnd);
        if (s->placing)
            return;
        // A hidden top-level window is where the program puts it: what the display tells of it
        // meanwhile (a window manager that mapped it late letting it go where and at the size it
        // had it then) is no news. One hidden before the window manager framed it goes back at
        // once, so the X window is where the window is before anything maps it again; one framed
        // before goes back as it is shown, where the answer to the show is awaited.
        if (!s->isChild && !s->visible) {
            if (!s->shownBefore && FromQRect(s->widget->geometry()) != ClientOnScreen(s))
                ApplyGeometry(hwnd, s);
            return;
        }
        // Until the display tells of the window where the program put it last, it may still
        // tell of where the window was before (a configure the window manager answered late, the
        // window taken over at the place where it was shown): the window is on its way, and
        // keeps its place. Once framed, it asks for that place again, as the window manager may
        // have left the request behind while it took the window over. Any other place is the
        // window manager's or the operator's own.
        if (s->placeAwaited) {
            const CRect told = FromQRect(s->widget->geometry());
            const bool whole = s->widget->isMaximized() || s->widget->isFullScreen();
            if (!whole && TakeShowAnswer(hwnd, s, told))
                return;
            // Once asked for again, the widget is where the layer put it: the display's own word
            // that it is there gives no event (it comes as WindowPlaceShown), so telling of it
            // there is the layer's own doing.
            if (!whole && told == *s->placeAwaited && s->placeRequests > 0)
                return;
            if (!whole && told != *s->placeAwaited && s->framingAwaited)
                return;
            if (!whole && told != *s->placeAwaited && WasBefore(s, told) && s->placeRequests < kPlaceRequestsAtMost) {
                ++s->placeRequests;
                if (told.Size() != s->placeAwaited->Size())
                    s->earlierSizeAwaited = true;
                ApplyGeometry(hwnd, s);
                return;
            }
            // Any other place, and an earlier one the window manager keeps the window at however
            // often it was asked, is the display's own word: no earlier place is awaited after it,
            // so a move that lands on one is never undone.
            ForgetPlaces(s);
        }
        CRect now = RectFromWidget(s, s->widget->geometry());
        if (now.Size() != s->rect.Size()) {
            s = SettleBeforeResize(hwnd);
            if (!s)
                return;
            // The window manager's size, held to the window's limits.
            const CRect asked = now;
            LimitSize(hwnd, now);
            wnd = Lookup(hwnd);
            if (!wnd)
                return;
            s = S(wnd);
            if (now != asked) {
                const CRect kept = s->rect;
                s->rect = now;
                ApplyGeometry(hwnd, s);
                s = WindowState(hwnd);
                if (!s)
                    return;
                s->rect = kept;
            }
        }
        if (now == s->rect)
            return;
        const CPoint oldOrigin = OwnClientOrigin(s);
        const CSize oldClient = ClientSize(s);
        s->rect = now;
        if (ClientSize(s) != oldClient)
            WindowPlaced(hwnd, true, true);
        Notify(hwnd, oldOrigin, oldClient);
    }

    static std::vector<HWND> Children(HWND hwnd, bool owned)
    {
        std::vector<HWND> result;
        if (CWnd* wnd = Lookup(hwnd)) {
            for (HWND child : S(wnd)->children) {
                const CWnd* c = Lookup(child);
                if (c && S(c)->isChild != owned)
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
        if (!wnd || S(wnd)->destroying)
            return;
        S(wnd)->destroying = true;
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
        if (!S(wnd)->finalSent) {
            S(wnd)->finalSent = true;
            wnd->SendMessage(WM_NCDESTROY);
            if (frame.IsGone())
                return;   // deleted by its handler; its destructor has finished the job
        }
        Detach(wnd);
        wnd->PostNcDestroy();
        if (!frame.IsGone() && wnd->m_layerOwned)
            wnd->DeleteWhenSafe();
    }

    // The window is gone: the object stays, without handle.
    static void Detach(CWnd* wnd)
    {
        const HWND hwnd = wnd->m_hWnd;
        WindowInputGone(hwnd);
        WindowPaintGone(hwnd);
        KillWindowTimers(hwnd);
        if (CWnd* parent = Lookup(S(wnd)->parent))
            std::erase(S(parent)->children, hwnd);
        std::erase(g_stacking, hwnd);
        {
            std::lock_guard<std::mutex> lock(g_tableMutex);
            g_windows.erase(hwnd);
        }
        QWidget* widget = S(wnd)->widget;
        g_widgetWindows.remove(widget);
        static_cast<CWndEventFilter*>(S(wnd)->filter)->Forget();
        wnd->m_state.reset();
        wnd->m_hWnd = nullptr;
        DisposeWidget(widget);

        // The end of the main window ends the application's message loop.
        if (CWinApp* app = GetApp(); app && app->GetMainWnd() == wnd) {
            app->SetMainWnd(nullptr);
            PostQuitMessage(0);
        }
    }

    static HWND CreateLayerWindow(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                                  const CRect& rect, HWND parent, UINT id, void* createParam)
    {
        const SWndClass* cls = FindWndClass(className);
        if (!cls)
            return nullptr;
        CWnd* wnd = cls->makeWrapper ? cls->makeWrapper() : new CWnd;
        wnd->m_layerOwned = true;
        HWND result = nullptr;
        {
            CWnd::SActiveFrame frame(wnd);
            if (wnd->CreateEx(exStyle, className, windowName, style, rect, Lookup(parent), id, createParam))
                result = wnd->m_hWnd;
            else if (!wnd->m_deletePending)
                wnd->DeleteWhenSafe();   // no window came about, so no final destroy frees it
        }
        return result;
    }
};

bool CWndEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_hwnd || !watched->isWidgetType())
        return false;
    QWidget* widget = static_cast<QWidget*>(watched);
    if (g_widgetWindows.value(widget, nullptr) != m_hwnd)
        return false;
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
    case QEvent::Resize:
        if (widget->isWindow()) {
            CWidgetEventScope scope(widget);
            CWndTree::SyncFromWidget(m_hwnd);
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        CWidgetEventScope scope(widget);
        return HandleWidgetMouseEvent(m_hwnd, widget, event);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const QMimeData* data = drag->mimeData();
        bool local = false;
        if (widget->acceptDrops() && data && data->hasUrls()) {
            for (const QUrl& url : data->urls())
                local = local || url.isLocalFile();
        }
        if (local)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<CString> paths;
        if (const QMimeData* data = drop->mimeData(); data && data->hasUrls()) {
            for (const QUrl& url : data->urls()) {
                if (url.isLocalFile())
                    paths.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
            }
        }
        drop->acceptProposedAction();
        if (CWnd* wnd = Lookup(m_hwnd); wnd && !paths.empty()) {
            CWidgetEventScope scope(widget);
            CWnd::SimulateDropFiles(wnd, paths);
        }
        return true;
    }
    case QEvent::WindowStateChange:
        // Minimised by the window manager.
        if (widget->isWindow() && widget->isMinimized()) {
            CWidgetEventScope scope(widget);
            WindowTakesNoInput(m_hwnd);
        }
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (widget->isWindow()) {
            CWidgetEventScope scope(widget);
            HandleSystemActivation(m_hwnd, event->type() == QEvent::WindowActivate);
        }
        return false;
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
    return CreateEx(0, className, windowName, style, rect, parent, id, createParam);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const CRect& rect, CWnd* parent, UINT id, void* createParam)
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
    cs.dwExStyle = exStyle;

    // Whatever the handlers do, this object outlives the call.
    SActiveFrame frame(this);
    if (!PreCreateWindow(cs))
        return FALSE;
    const SWndClass* cls = FindWndClass(cs.lpszClass);
    if (!cls)
        return FALSE;
    const bool isChild = (cs.style & WS_CHILD) != 0;
    CWnd* parentWnd = FromHandle(cs.hwndParent);
    if (isChild && !parentWnd)
        return FALSE;
    InstallInputFilter();
    if (!isChild)
        FollowFrameReports();

    const HWND hwnd = NewHandle();
    auto state = std::make_unique<SWndState>();
    state->wndClass = cls;
    state->isChild = isChild;
    state->parent = parentWnd ? parentWnd->m_hWnd : nullptr;
    state->style = cs.style & ~WS_VISIBLE;
    state->exStyle = cs.dwExStyle;
    state->id = static_cast<int>(cs.hMenu);
    state->rect = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    if (cls->fixedHeight > 0)
        state->rect.bottom = state->rect.top + cls->fixedHeight;
    state->frame = FrameWidths(state->style, state->exStyle);
    state->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    state->isDialog = cls->name.CompareNoCase(kDialogClassName) == 0;

    QWidget* parentWidget = parentWnd ? parentWnd->m_state->widget : nullptr;
    const Qt::WindowFlags flags = isChild ? Qt::Widget : TopLevelFlags(state->style, state->exStyle, state->isDialog);
    if (cls->makeWidget) {
        state->widget = cls->makeWidget(hwnd, state->style, state->exStyle, parentWidget, flags);
        UseControlFont(state->widget);
    } else {
        state->surface = new CSurfaceWidget(parentWidget, flags);
        state->widget = state->surface;
        state->surface->setCursor(QtCursorOf(cls->cursor));
    }
    QWidget* widget = state->widget;
    widget->setAttribute(Qt::WA_QuitOnClose, false);
    widget->hide();   // a child stays hidden, also when its parent is shown, until shown itself
    widget->setGeometry(CWndTree::WidgetGeometry(state.get()));
    if (isChild && (state->style & WS_DISABLED))
        widget->setEnabled(false);
    if (state->surface)
        state->surface->SetFrame(state->frame, state->style, state->exStyle, isChild);
    if (!isChild && cls->icon)
        widget->setWindowIcon(IconOf(cls->icon));

    auto* filter = new CWndEventFilter(hwnd, widget);
    state->filter = filter;
    widget->installEventFilter(filter);
    g_widgetWindows.insert(widget, hwnd);
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        g_windows.emplace(hwnd, this);
    }
    if (parentWnd)
        parentWnd->m_state->children.push_back(hwnd);
    if (!isChild)
        g_stacking.insert(g_stacking.begin(), hwnd);
    m_state = std::move(state);
    m_hWnd = hwnd;
    WindowCreated(hwnd);
    // The initial text goes straight to the class, as the object has not been created yet, and
    // is no change to notify.
    {
        const bool blocked = widget->blockSignals(true);
        CallWindowProc(cls->proc, hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs.lpszName ? cs.lpszName : ""));
        widget->blockSignals(blocked);
    }

    // Handlers may destroy the window (or even delete the object) on the way.
    const auto alive = [&] { return !frame.IsGone() && m_hWnd == hwnd; };
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (alive())
            DestroyWindow();
        return FALSE;
    }
    if (!alive())
        return FALSE;
    // The size asked for, held to the window's limits now that it can tell them.
    CRect held = m_state->rect;
    CWndTree::LimitSize(hwnd, held);
    if (!alive())
        return FALSE;
    if (held != m_state->rect) {
        m_state->rect = held;
        CWndTree::ApplyGeometry(hwnd, m_state.get());
    }
    const CSize client = CWndTree::ClientSize(m_state.get());
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.cx), static_cast<WORD>(client.cy)));
    if (!alive())
        return FALSE;
    const CPoint origin = CWndTree::OwnClientOrigin(m_state.get());
    SendMessage(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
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

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    CWnd* old = Lookup(hwnd);
    if (m_hWnd || !old || !old->m_layerOwned || old == this)
        return FALSE;
    m_state = std::move(old->m_state);
    m_hWnd = hwnd;
    old->m_hWnd = nullptr;
    old->m_layerOwned = false;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        g_windows[hwnd] = this;
    }
    old->DeleteWhenSafe();
    if (m_state->wndClass && m_state->wndClass->onSubclass)
        m_state->wndClass->onSubclass(hwnd);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

DWORD CWnd::GetStyle() const
{
    if (!m_hWnd)
        return 0;
    return m_state->style | (m_state->visible ? WS_VISIBLE : 0);
}

DWORD CWnd::GetExStyle() const
{
    return m_hWnd ? m_state->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add)
{
    if (!m_hWnd)
        return FALSE;
    const DWORD kept = WS_VISIBLE | WS_DISABLED;
    const DWORD style = (m_state->style & ~(remove & ~kept)) | (add & ~kept);
    if (style == m_state->style)
        return FALSE;
    m_state->style = style;
    const CRect frame = m_state->reportedFrame.value_or(FrameWidths(style, m_state->exStyle));
    if (frame != m_state->frame) {
        m_state->frame = frame;
        if (m_state->surface)
            m_state->surface->SetFrame(frame, style, m_state->exStyle, m_state->isChild);
        CWndTree::Place(this, m_state->rect, true);
    }
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add)
{
    if (!m_hWnd)
        return FALSE;
    const DWORD exStyle = (m_state->exStyle & ~remove) | add;
    if (exStyle == m_state->exStyle)
        return FALSE;
    m_state->exStyle = exStyle;
    const CRect frame = m_state->reportedFrame.value_or(FrameWidths(m_state->style, exStyle));
    if (frame != m_state->frame) {
        m_state->frame = frame;
        if (m_state->surface)
            m_state->surface->SetFrame(frame, m_state->style, exStyle, m_state->isChild);
        CWndTree::Place(this, m_state->rect, true);
    }
    return TRUE;
}

CString CWnd::GetClassName() const
{
    return m_hWnd ? m_state->wndClass->name : CString();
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

CWnd* CWnd::GetTopLevelParent() const
{
    return m_hWnd ? Lookup(TopLevelOf(m_hWnd)) : nullptr;
}

BOOL CWnd::IsChild(const CWnd* wnd) const
{
    return m_hWnd && wnd && wnd->m_hWnd && wnd != this && IsSelfOrDescendant(m_hWnd, wnd->m_hWnd);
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

CWnd* CWnd::GetWindow(UINT cmd) const
{
    if (!m_hWnd)
        return nullptr;
    // The siblings, topmost first.
    std::vector<HWND> siblings;
    if (!m_state->isChild) {
        siblings = g_stacking;
    } else if (const CWnd* parent = Lookup(m_state->parent)) {
        const QObjectList& list = parent->m_state->widget->children();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!(*it)->isWidgetType())
                continue;
            const HWND hwnd = g_widgetWindows.value(static_cast<QWidget*>(*it), nullptr);
            const CWnd* c = Lookup(hwnd);
            if (c && c->m_state->isChild && c->m_state->parent == m_state->parent)
                siblings.push_back(hwnd);
        }
    }
    const auto self = std::find(siblings.begin(), siblings.end(), m_hWnd);
    if (self == siblings.end())
        return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return Lookup(siblings.front());
    case GW_HWNDLAST: return Lookup(siblings.back());
    case GW_HWNDNEXT: return self + 1 == siblings.end() ? nullptr : Lookup(*(self + 1));
    case GW_HWNDPREV: return self == siblings.begin() ? nullptr : Lookup(*(self - 1));
    default: return nullptr;
    }
}

void CWnd::SetWindowText(const char* text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

CString CWnd::GetWindowText() const
{
    CString text;
    GetWindowText(text);
    return text;
}

int CWnd::GetWindowText(CString& text) const
{
    text.Empty();
    if (!m_hWnd)
        return 0;
    auto* self = const_cast<CWnd*>(this);
    const LRESULT length = self->SendMessage(WM_GETTEXTLENGTH);
    if (length <= 0)
        return 0;
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = self->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    text = CString(std::move(buffer));
    return text.GetLength();
}

int CWnd::GetWindowTextLength() const
{
    return m_hWnd ? static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH)) : 0;
}

void CWnd::SetDlgItemText(int id, const char* text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    text.Empty();
    const CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText(text) : 0;
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString text;
    if (isSigned)
        text.Format("%d", static_cast<int>(value));
    else
        text.Format("%u", value);
    SetDlgItemText(id, text);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    CString text;
    const CWnd* item = GetDlgItem(id);
    int64_t value = 0;
    const bool ok = item && (item->GetWindowText(text), ParseInt(text, isSigned != FALSE, &value));
    if (translated)
        *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* item = GetDlgItem(id))
        item->SendMessage(BM_SETCHECK, check);
}

void CWnd::CheckRadioButton(int first, int last, int id)
{
    for (int each = first; each <= last; ++each)
        CheckDlgButton(each, each == id ? BST_CHECKED : BST_UNCHECKED);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* item = GetDlgItem(id);
    return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

BOOL CWnd::ShowWindow(int cmdShow)
{
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    SActiveFrame frame(this);
    const bool wasVisible = m_state->visible;
    const bool show = cmdShow != SW_HIDE;
    if (show && !wasVisible) {
        // Shown with what it and its children would have drawn while hidden.
        SettleOwedDrawingBelow(hwnd);
        if (frame.IsGone() || m_hWnd != hwnd)
            return wasVisible;
    }
    if (show != wasVisible) {
        SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (frame.IsGone() || m_hWnd != hwnd)
            return wasVisible;
        m_state->visible = show;
    }
    QWidget* widget = m_state->widget;
    const bool window = widget->isWindow();
    // Hidden, the widget may have followed what the display told of it: shown, it goes where
    // the window is.
    if (window && show && !wasVisible && !m_state->isChild && FromQRect(widget->geometry()) != CWndTree::ClientOnScreen(m_state.get()))
        CWndTree::ApplyGeometry(hwnd, m_state.get());
    switch (cmdShow) {
    case SW_HIDE:
        if (window && wasVisible && m_state->reportedFrame)
            m_state->shownBefore = true;
        m_state->showAnswerAwaited = false;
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
    if (show && !wasVisible && window) {
        // Shown: the display tells of its place anew, once the window manager (where it
        // reports frames) has taken it over.
        CWndTree::ForgetPlaces(m_state.get());
        m_state->framingAwaited = CWndTree::HasOuterFrame(m_state.get()) && FrameReportsFollowed();
        m_state->showAnswerAwaited = m_state->shownBefore && m_state->reportedFrame && CWndTree::HasOuterFrame(m_state.get()) &&
                                     !widget->isMaximized() && !widget->isFullScreen();
        CWndTree::AwaitPlace(m_state.get(), CWndTree::ClientOnScreen(m_state.get()));
    }
    if (!show && wasVisible) {
        WindowTakesNoInput(hwnd);
        if (!m_state->isChild)
            WindowHiddenForActivation(hwnd);
    } else if (show && !wasVisible) {
        InvalidateTree(hwnd);
    }
    if (show && window && widget->isMinimized())
        WindowTakesNoInput(hwnd);
    const bool activating = cmdShow != SW_HIDE && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE &&
                            cmdShow != SW_SHOWMINNOACTIVE && cmdShow != SW_MINIMIZE;
    if (!frame.IsGone() && m_hWnd == hwnd && activating && !m_state->isChild) {
        CWndTree::Restack(hwnd, nullptr);
        SetActiveWindow();
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    if (!m_hWnd || !m_state->visible)
        return FALSE;
    if (!m_state->isChild)
        return TRUE;
    const CWnd* parent = Lookup(m_state->parent);
    return parent && parent->IsWindowVisible();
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
        if (!m_state->isChild) {
            const bool named = insertAfter == &wndBottom || (insertAfter && insertAfter != &wndTop &&
                                                             insertAfter != &wndTopMost && insertAfter != &wndNoTopMost);
            CWndTree::Restack(hwnd, named ? insertAfter : nullptr);
        }
    }
    CRect rect = m_state->rect;
    if (!(flags & SWP_NOMOVE))
        rect.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(0, cx);
        rect.bottom = rect.top + std::max(0, cy);
    }
    if (rect != m_state->rect)
        CWndTree::Place(this, rect, !(flags & SWP_NOREDRAW));
    if (CWnd* self = Lookup(hwnd)) {
        if (flags & SWP_SHOWWINDOW)
            self->ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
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
    if (!m_state->isChild)
        CWndTree::Restack(m_hWnd, nullptr);
    if (!m_state->isChild && m_state->visible)
        SetActiveWindow();
}

BOOL CWnd::SetForegroundWindow()
{
    if (!m_hWnd)
        return FALSE;
    CWnd* top = GetTopLevelParent();
    if (!top)
        return FALSE;
    top->BringWindowToTop();
    if (top->GetSafeHwnd() && top->IsWindowVisible())
        top->SetActiveWindow();
    return TRUE;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (!m_hWnd)
        return;
    CRect window;
    GetWindowRect(&window);
    const int w = window.Width();
    const int h = window.Height();
    if (m_state->isChild) {
        CWnd* parent = GetParent();
        CRect area;
        parent->GetClientRect(&area);
        MoveWindow(area.CenterPoint().x - w / 2, area.CenterPoint().y - h / 2, w, h);
        return;
    }
    // Over the owner when it shows, else in the middle of its screen (the one that holds most
    // of it); either way held to that screen's available area.
    CWnd* over = alternateOwner ? alternateOwner : GetParent();
    const bool owned = over && over->m_hWnd;
    CRect owner(window);
    if (owned)
        over->GetWindowRect(&owner);
    // Without an owner: the primary screen.
    const std::vector<CRect> areas = owned ? std::vector<CRect>() : GetScreenAreas();
    const CRect screen = areas.empty() ? GetScreenAreaOf(owner) : areas.front();
    const CRect area = owned && over->IsWindowVisible() ? owner : screen;
    const int x = std::max<int>(screen.left, std::min<int>(area.CenterPoint().x - w / 2, screen.right - w));
    const int y = std::max<int>(screen.top, std::min<int>(area.CenterPoint().y - h / 2, screen.bottom - h));
    MoveWindow(x, y, w, h);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    const BOOL wasDisabled = (m_state->style & WS_DISABLED) ? TRUE : FALSE;
    if ((enable != FALSE) == !wasDisabled)
        return wasDisabled;
    SActiveFrame frame(this);
    if (enable) {
        m_state->style &= ~WS_DISABLED;
    } else {
        m_state->style |= WS_DISABLED;
        WindowTakesNoInput(hwnd);
        if (frame.IsGone() || m_hWnd != hwnd)
            return wasDisabled;
    }
    // Qt disables a widget's children with it, which is what input needs. A top-level window's
    // widget stays enabled in Qt, which would disable its owned windows too; the layer blocks
    // its input instead.
    if (m_state->isChild)
        m_state->widget->setEnabled(enable != FALSE);
    SendMessage(WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_hWnd && !(m_state->style & WS_DISABLED);
}

void CWnd::GetClientRect(CRect* rect) const
{
    if (!m_hWnd) {
        rect->SetRectEmpty();
        return;
    }
    *rect = CRect(CPoint(0, 0), CWndTree::ClientSize(m_state.get()));
}

void CWnd::GetWindowRect(CRect* rect) const
{
    if (!m_hWnd) {
        rect->SetRectEmpty();
        return;
    }
    if (!m_state->isChild) {
        *rect = m_state->rect;
        return;
    }
    const CWnd* parent = Lookup(m_state->parent);
    *rect = m_state->rect;
    if (parent)
        rect->OffsetRect(CWndTree::ClientOriginOf(parent));
}

void CWnd::ClientToScreen(CPoint* point) const
{
    if (m_hWnd)
        *point += CWndTree::ClientOriginOf(this);
}

void CWnd::ClientToScreen(CRect* rect) const
{
    if (m_hWnd)
        rect->OffsetRect(CWndTree::ClientOriginOf(this));
}

void CWnd::ScreenToClient(CPoint* point) const
{
    if (m_hWnd)
        *point -= CWndTree::ClientOriginOf(this);
}

void CWnd::ScreenToClient(CRect* rect) const
{
    if (m_hWnd)
        rect->OffsetRect(-CWndTree::ClientOriginOf(this));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const
{
    return reinterpret_cast<HICON>(const_cast<CWnd*>(this)->SendMessage(WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL));
}

void CWnd::SetAcceleratorTable(HACCEL table)
{
    if (m_hWnd)
        m_state->accel = table;
}

HACCEL CWnd::GetAcceleratorTable() const
{
    return m_hWnd ? m_state->accel : nullptr;
}

LONG_PTR CWnd::GetWindowLongPtr(int index) const
{
    return ::GetWindowLongPtr(m_hWnd, index);
}

LONG_PTR CWnd::SetWindowLongPtr(int index, LONG_PTR value)
{
    return ::SetWindowLongPtr(m_hWnd, index, value);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    assert(IsUiThread());
    if (!m_hWnd)
        return 0;
    const MSG msg{m_hWnd, message, wParam, lParam};
    SActiveFrame frame(this, &msg);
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

namespace
{
CPoint PointOf(LPARAM lParam)
{
    return CPoint(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                  static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
}
} // namespace

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT low = LOWORD(wParam);
    const UINT high = HIWORD(wParam);
    const UINT repeat = LOWORD(static_cast<uintptr_t>(lParam));
    const UINT keyFlags = HIWORD(static_cast<uintptr_t>(lParam));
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
        if (HoldMainWindowClose(m_hWnd))
            return 0;
        OnClose();
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
               HIWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case WM_MOVE: {
        const CPoint p = PointOf(lParam);
        OnMove(p.x, p.y);
        return 0;
    }
    case WM_COMMAND:
        if (lParam) {
            CWnd* control = Lookup(reinterpret_cast<HWND>(lParam));
            LRESULT result = 0;
            if (control && control != this && control->OnChildNotify(message, wParam, lParam, &result))
                return result;
        }
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        CWnd* bar = Lookup(reinterpret_cast<HWND>(lParam));
        if (bar && bar != this) {
            LRESULT result = 0;
            if (bar->OnChildNotify(message, wParam, lParam, &result))
                return result;
        }
        if (message == WM_HSCROLL)
            OnHScroll(low, high, bar);
        else
            OnVScroll(low, high, bar);
        return 0;
    }
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        break;
    }
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return 0;
    case WM_ACTIVATE:
        OnActivate(low, Lookup(reinterpret_cast<HWND>(lParam)), high != 0);
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(Lookup(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(Lookup(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_CANCELMODE:
        OnCancelMode();
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(Lookup(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<uintptr_t>(lParam)),
                           HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_GETDLGCODE:
        return OnGetDlgCode();
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), repeat, keyFlags);
        return 0;
    case WM_KEYUP:
        OnKeyUp(static_cast<UINT>(wParam), repeat, keyFlags);
        return 0;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), repeat, keyFlags);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    return CallWindowProc(m_state->wndClass->proc, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    for (const SActiveFrame* frame = m_frames; frame; frame = frame->m_outer) {
        if (frame->m_message)
            return DefWindowProc(frame->m_message->message, frame->m_message->wParam, frame->m_message->lParam);
    }
    return 0;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    if (m_hWnd && !m_state->isChild && m_state->accel)
        return TranslateAccelerator(m_hWnd, m_state->accel, msg);
    return FALSE;
}

int CWnd::OnCreate(CREATESTRUCT*)
{
    return static_cast<int>(Default());
}

void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }

void CWnd::DragAcceptFiles(BOOL accept)
{
    if (QWidget* widget = WidgetOfWindow(m_hWnd))
        widget->setAcceptDrops(accept != FALSE);
}

BOOL CWnd::AcceptsDroppedFiles() const
{
    const QWidget* widget = WidgetOfWindow(m_hWnd);
    return widget && widget->acceptDrops();
}

BOOL CWnd::SimulateDropFiles(CWnd* wnd, const std::vector<CString>& paths)
{
    if (!wnd || !wnd->AcceptsDroppedFiles())
        return FALSE;
    wnd->OnDropFiles(paths);
    return TRUE;
}

void CWnd::OnDropFiles(const std::vector<CString>&) {}

void CWnd::OnClose()
{
    DefWindowProc(WM_CLOSE, 0, 0);
}

void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

void CWnd::OnPaint() { Default(); }
void CWnd::OnDrawOwed() {}
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }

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

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, UINT id, void* createParam)
{
    return CWndTree::CreateLayerWindow(exStyle, className, windowName, style, CRect(x, y, x + cx, y + cy),
                                       parent, id, createParam);
}

BOOL DestroyWindow(HWND hwnd)
{
    CWnd* wnd = Lookup(hwnd);
    return wnd ? wnd->DestroyWindow() : FALSE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = Lookup(hwnd);
    if (!wnd)
        return 0;
    SWndState* s = CWndTree::S(wnd);
    switch (message) {
    case WM_CLOSE:
        wnd->DestroyWindow();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = s->wndClass->brush;
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        if (!brush || !dc)
            return 0;
        CRect client;
        wnd->GetClientRect(&client);
        dc->FillRect(&client, brush);
        return 1;
    }
    case WM_CANCELMODE:
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_SETCURSOR:
        // The parent may set the cursor for its children; else the class's own shows.
        if (s->isChild && s->parent && SendMessage(s->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT)
            SetCursor(s->wndClass->cursor ? s->wndClass->cursor : LoadStandardCursor(IDC_ARROW));
        return FALSE;
    case WM_MOUSEACTIVATE:
        // The parents hear of the press first, up to the top-level window.
        if (s->isChild && s->parent) {
            if (const LRESULT result = SendMessage(s->parent, WM_MOUSEACTIVATE, wParam, lParam))
                return result;
        }
        return MA_ACTIVATE;
    case WM_SETTEXT:
        s->text = reinterpret_cast<const char*>(lParam);
        if (!s->isChild)
            s->widget->setWindowTitle(ToQString(s->text));
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        const size_t count = std::min<size_t>(static_cast<size_t>(s->text.GetLength()), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), s->text.GetString(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return s->text.GetLength();
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        HICON& slot = wParam == ICON_BIG ? s->bigIcon : s->smallIcon;
        const HICON old = slot;
        slot = icon;
        if (!s->isChild)
            s->widget->setWindowIcon(IconOf(s->bigIcon ? s->bigIcon : s->smallIcon));
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? s->bigIcon : s->smallIcon);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return DefaultSystemKey(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
        // An activated window takes the focus unless it is already inside it.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            const HWND focus = GetFocus();
            if (!focus || !IsSelfOrDescendant(hwnd, focus))
                wnd->SetFocus();
        }
        return 0;
    default:
        return 0;
    }
}

BOOL AdjustWindowRectEx(CRect* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect || menu)
        return FALSE;
    const CRect frame = FrameWidths(style, exStyle);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    CWnd* wnd = Lookup(hwnd);
    if (!wnd)
        return 0;
    const SWndState* s = CWndTree::S(wnd);
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(wnd->GetStyle());
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(s->exStyle);
    case GWLP_ID:
        return s->id;
    case GWLP_USERDATA:
        return s->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(s->wndClass->proc ? s->wndClass->proc : &DefWindowProc);
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > s->extra.size())
        return 0;
    LONG_PTR value;
    std::memcpy(&value, s->extra.data() + index, sizeof value);
    return value;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    CWnd* wnd = Lookup(hwnd);
    if (!wnd)
        return 0;
    SWndState* s = CWndTree::S(wnd);
    const LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWL_STYLE:
        wnd->ModifyStyle(~static_cast<DWORD>(0), static_cast<DWORD>(value));
        return old;
    case GWL_EXSTYLE:
        wnd->ModifyStyleEx(~static_cast<DWORD>(0), static_cast<DWORD>(value));
        return old;
    case GWLP_ID:
        s->id = static_cast<int>(value);
        return old;
    case GWLP_USERDATA:
        s->userData = value;
        return old;
    case GWLP_WNDPROC:
        return 0;     // windows are taken over by objects (SubclassWindow), not by procedures
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > s->extra.size())
        return 0;
    std::memcpy(s->extra.data() + index, &value, sizeof value);
    return old;
}

// Platform internals

void DeliverQueuedMessage(const MSG& msg)
{
    if (!msg.hwnd) {
        if (msg.message == WM_TIMER)
            DeliverCallbackTimer(static_cast<UINT_PTR>(msg.wParam));
        else
            DeliverSignalMessage(msg);
        return;
    }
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

CWnd* LookupWindow(HWND hwnd)
{
    return Lookup(hwnd);
}

SWndState* WindowState(HWND hwnd)
{
    CWnd* wnd = Lookup(hwnd);
    return wnd ? CWndTree::S(wnd) : nullptr;
}

QWidget* WidgetOfWindow(HWND hwnd)
{
    const SWndState* s = WindowState(hwnd);
    return s ? s->widget : nullptr;
}

HWND WindowAtWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const HWND hwnd = g_widgetWindows.value(w, nullptr))
            return hwnd;
        if (w->isWindow())
            return nullptr;     // a popup of a control (a combo box's list, a context menu) is Qt's
    }
    return nullptr;
}

CPoint ClientOrigin(HWND hwnd)
{
    const CWnd* wnd = Lookup(hwnd);
    return wnd ? CWndTree::ClientOriginOf(wnd) : CPoint();
}

CSize MinimumWindowSize(HWND hwnd)
{
    const auto limits = CWndTree::SizeLimits(hwnd);
    return limits ? limits->first : CSize();
}

void WindowFrameReported(HWND hwnd, const CRect& extents)
{
    CWndTree::TakeReportedFrame(hwnd, extents);
}

std::optional<CPoint> AwaitedClientOrigin(HWND hwnd)
{
    const SWndState* s = WindowState(hwnd);
    if (!s || !s->placeAwaited)
        return std::nullopt;
    return s->placeAwaited->TopLeft();
}

void WindowPlaceShown(HWND hwnd)
{
    SWndState* s = WindowState(hwnd);
    if (!s || !s->placeAwaited || s->placing || s->framingAwaited)
        return;
    // Shown where the program put it last: what the display tells from now on is news.
    if (FromQRect(s->widget->geometry()) == *s->placeAwaited) {
        s->showAnswerAwaited = false;
        // A window manager that had the window at another size on its way to its frame may
        // still answer that size late (fluxbox does, after it showed the one asked for): that
        // earlier size stays no news.
        if (!s->earlierSizeAwaited)
            CWndTree::ForgetPlaces(s);
    }
}

void MarkWindowSizedByContent(HWND hwnd)
{
    if (SWndState* s = WindowState(hwnd))
        s->sizedByClient = true;
}

void SetWindowClientSize(CWnd* wnd, int cx, int cy)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    const HWND hwnd = wnd->GetSafeHwnd();
    const SWndState* s = CWndTree::S(wnd);
    const CRect& f = s->frame;
    const CRect rect(s->rect.TopLeft(), CSize(std::max(0, cx) + f.left + f.right, std::max(0, cy) + f.top + f.bottom));
    if (rect != s->rect)
        CWndTree::Place(wnd, rect, true);
    if (SWndState* now = WindowState(hwnd))
        now->sizedByClient = true;
}

CRect FrameWidths(DWORD style, DWORD exStyle)
{
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        edge = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += GetSystemMetrics(SM_CXEDGE);
    int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return CRect(edge, edge + caption, edge, edge);
}

HWND TopLevelOf(HWND hwnd)
{
    for (const CWnd* wnd = Lookup(hwnd); wnd; wnd = Lookup(CWndTree::S(wnd)->parent)) {
        if (!CWndTree::S(wnd)->isChild)
            return wnd->GetSafeHwnd();
    }
    return nullptr;
}

bool IsSelfOrDescendant(HWND ancestor, HWND hwnd)
{
    for (const CWnd* wnd = Lookup(hwnd); wnd; wnd = Lookup(CWndTree::S(wnd)->parent)) {
        if (wnd->GetSafeHwnd() == ancestor)
            return true;
        if (!CWndTree::S(wnd)->isChild)
            return false;
    }
    return false;
}

bool IsInputBlocked(HWND hwnd)
{
    for (const CWnd* wnd = Lookup(hwnd); wnd; wnd = Lookup(CWndTree::S(wnd)->parent)) {
        if (CWndTree::S(wnd)->style & WS_DISABLED)
            return true;
        if (!CWndTree::S(wnd)->isChild)
            return false;
    }
    return true;
}

std::vector<HWND> ChildWindows(HWND hwnd)
{
    return CWndTree::Children(hwnd, false);
}

// CWndDeleteGuard

struct CWndDeleteGuard::SImpl
{
    explicit SImpl(CWnd* wnd) : scope(wnd), hwnd(wnd ? wnd->GetSafeHwnd() : nullptr) {}
    CWndActiveScope scope;
    HWND hwnd;
};

CWndDeleteGuard::CWndDeleteGuard(CWnd* wnd) : m_impl(std::make_unique<SImpl>(wnd)) {}

CWndDeleteGuard::~CWndDeleteGuard() = default;

BOOL CWndDeleteGuard::IsDestroyed() const
{
    return m_impl->scope.IsGone() || !m_impl->hwnd || !IsWindow(m_impl->hwnd);
}
