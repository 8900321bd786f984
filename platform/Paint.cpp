// Invalidation and the paint queue: one WM_PAINT per invalid window, delivered after the posted
// messages and before timer messages, to visible windows only, in the order they became invalid.
#include "platform/Paint_p.h"

#include "platform/Dc.h"
#include "platform/Dc_p.h"
#include "platform/Surface_p.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<HWND> g_queue;       // windows with an invalid area, in the order they became invalid

CRect ClientRectOf(HWND hwnd)
{
    CRect client;
    if (CWnd* wnd = LookupWindow(hwnd))
        wnd->GetClientRect(&client);
    return client;
}

void Forget(HWND hwnd)
{
    std::erase(g_queue, hwnd);
    std::erase(PaintState::fresh, hwnd);
}

void Validate(HWND hwnd, const CRect* rect)
{
    SWndState* s = WindowState(hwnd);
    if (!s || s->update.IsRectEmpty())
        return;
    if (!rect) {
        s->update.SetRectEmpty();
    } else {
        // The invalid area is kept as one rectangle, so only a cover of a whole side shrinks it.
        CRect u = s->update;
        CRect overlap;
        if (!overlap.IntersectRect(u, *rect))
            return;
        if (overlap == u)
            u.SetRectEmpty();
        else if (overlap.left == u.left && overlap.right == u.right && overlap.top == u.top)
            u.top = overlap.bottom;
        else if (overlap.left == u.left && overlap.right == u.right && overlap.bottom == u.bottom)
            u.bottom = overlap.top;
        else if (overlap.top == u.top && overlap.bottom == u.bottom && overlap.left == u.left)
            u.left = overlap.right;
        else if (overlap.top == u.top && overlap.bottom == u.bottom && overlap.right == u.right)
            u.right = overlap.left;
        s->update = u;
    }
    if (s->update.IsRectEmpty()) {
        s->eraseOwed = false;
        Forget(hwnd);
    }
}

// Sends WM_PAINT now; a handler that did not paint leaves the window validated all the same.
void Deliver(HWND hwnd)
{
    CWnd* wnd = LookupWindow(hwnd);
    SWndState* s = WindowState(hwnd);
    if (!wnd || !s || s->destroying)
        return;
    Forget(hwnd);
    s->paintTaken = false;
    wnd->SendMessage(WM_PAINT);
    if (SWndState* after = WindowState(hwnd); after && !after->paintTaken)
        Validate(hwnd, nullptr);
}

void InvalidateChildren(HWND hwnd)
{
    for (HWND child : ChildWindows(hwnd)) {
        InvalidateWindow(child, nullptr, true);
        InvalidateChildren(child);
    }
}

// The part of the client area its surface holds, in client coordinates: all of a top-level
// window's; of a child's what lies inside its top-level window's client area, the most of it
// that can ever show there. A parent in between does not cut it: what a child drew beyond its
// parent stays readable.
CRect CoverOf(HWND hwnd)
{
    const SWndState* s = WindowState(hwnd);
    if (!s)
        return CRect();
    const CRect client = ClientRectOf(hwnd);
    if (!s->isChild)
        return client;
    const HWND top = TopLevelOf(hwnd);
    CRect shown = ClientRectOf(top);
    shown.OffsetRect(ClientOrigin(top));
    const CPoint origin = ClientOrigin(hwnd);
    CRect cover = client;
    cover.OffsetRect(origin);
    cover.IntersectRect(cover, shown);
    cover.OffsetRect(-origin);
    return cover;
}

// Invalidates what of now the old cover did not hold.
void InvalidateNewlyCovered(HWND hwnd, const CRect& now, const CRect& old)
{
    CRect kept;
    if (!kept.IntersectRect(now, old)) {
        InvalidateWindow(hwnd, &now, true);
        return;
    }
    const CRect parts[] = {
        CRect(now.left, now.top, now.right, kept.top),
        CRect(now.left, kept.bottom, now.right, now.bottom),
        CRect(now.left, kept.top, kept.left, kept.bottom),
        CRect(kept.right, kept.top, now.right, kept.bottom),
    };
    for (const CRect& part : parts) {
        if (!part.IsRectEmpty())
            InvalidateWindow(hwnd, &part, true);
    }
}

// The surfaces of the window and its descendants hold what can show of them now; what they did
// not hold before is invalid (of the window itself only with invalidateOwn).
void FollowCover(HWND hwnd, bool invalidateOwn)
{
    SWndState* s = WindowState(hwnd);
    if (!s)
        return;
    if (s->surface) {
        const CRect old = s->surface->Cover();
        s->surface->SetCover(CoverOf(hwnd));
        if (invalidateOwn && s->surface->Cover() != old)
            InvalidateNewlyCovered(hwnd, s->surface->Cover(), old);
    }
    for (HWND child : ChildWindows(hwnd))
        FollowCover(child, true);
}

void UpdateChildren(HWND hwnd)
{
    for (HWND child : ChildWindows(hwnd)) {
        if (CWnd* wnd = LookupWindow(child))
            wnd->UpdateWindow();
        UpdateChildren(child);
    }
}
} // namespace

void InvalidateWindow(HWND hwnd, const CRect* rect, bool erase)
{
    // A window on its way out paints no more: its handlers may already have freed what they draw.
    SWndState* s = WindowState(hwnd);
    if (!s || s->destroying)
        return;
    const CRect client = ClientRectOf(hwnd);
    CRect area = client;
    if (rect && !area.IntersectRect(*rect, client))
        return;
    if (area.IsRectEmpty())
        return;
    const bool wasValid = s->update.IsRectEmpty();
    s->update.UnionRect(s->update, area);
    s->eraseOwed = s->eraseOwed || erase;
    if (wasValid)
        g_queue.push_back(hwnd);
    if (std::find(PaintState::fresh.begin(), PaintState::fresh.end(), hwnd) == PaintState::fresh.end())
        PaintState::fresh.push_back(hwnd);
}

void InvalidateTree(HWND hwnd)
{
    InvalidateWindow(hwnd, nullptr, true);
    InvalidateChildren(hwnd);
}

bool DispatchOnePaint()
{
    if (PaintState::fresh.empty())
        return false;
    // Every window that is visible and invalid is fresh: hidden when the queue was last
    // looked through, it was invalidated again when it or a parent was shown. With no fresh
    // one visible, none in the queue is.
    const bool freshShown = std::any_of(PaintState::fresh.begin(), PaintState::fresh.end(), [](HWND hwnd) {
        const CWnd* wnd = LookupWindow(hwnd);
        return wnd && wnd->IsWindowVisible();
    });
    if (!freshShown) {
        PaintState::fresh.clear();
        return false;
    }
    for (size_t i = 0; i < g_queue.size(); ++i) {
        const HWND hwnd = g_queue[i];
        CWnd* wnd = LookupWindow(hwnd);
        if (!wnd || WindowState(hwnd)->destroying || WindowState(hwnd)->update.IsRectEmpty()) {
            g_queue.erase(g_queue.begin() + static_cast<std::ptrdiff_t>(i--));
            continue;
        }
        if (!wnd->IsWindowVisible())
            continue;
        Deliver(hwnd);
        return true;
    }
    PaintState::fresh.clear();
    return false;
}

void WindowPaintGone(HWND hwnd)
{
    Forget(hwnd);
}

void WindowCreated(HWND hwnd)
{
    FollowCover(hwnd, false);
}

void WindowPlaced(HWND hwnd, bool resized, bool repaintAll)
{
    SWndState* s = WindowState(hwnd);
    if (!s)
        return;
    // A top-level window moved as it is keeps every cover: they lie in its own client area.
    if (!resized && !s->isChild)
        return;
    const bool whole = resized && (repaintAll || (s->wndClass->style & (CS_HREDRAW | CS_VREDRAW)) || !s->surface);
    FollowCover(hwnd, !whole);
    if (whole)
        InvalidateWindow(hwnd, nullptr, true);
}

void SettleOwedDrawing(HWND hwnd)
{
    SWndState* s = WindowState(hwnd);
    if (!s || !s->drawingOwed)
        return;
    s->drawingOwed = false;
    if (CWnd* wnd = LookupWindow(hwnd); wnd && !s->destroying)
        wnd->OnDrawOwed();
}

void SettleOwedDrawingBelow(HWND hwnd)
{
    SettleOwedDrawing(hwnd);
    for (HWND child : ChildWindows(hwnd))
        SettleOwedDrawingBelow(child);
}

void SettleOwedDrawingAbove(HWND hwnd)
{
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        SettleOwedDrawing(hwnd);
        const SWndState* s = WindowState(hwnd);
        hwnd = s && s->isChild ? s->parent : nullptr;
    }
}

// CWnd painting

void CWnd::OweDrawing()
{
    SWndState* s = WindowState(m_hWnd);
    if (!s || s->destroying)
        return;
    s->drawingOwed = true;
    // Nothing would come to draw it before a shown window presents its surface.
    if (IsWindowVisible())
        SettleOwedDrawing(m_hWnd);
}

void CWnd::Invalidate(BOOL erase)
{
    InvalidateWindow(m_hWnd, nullptr, erase != FALSE);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    InvalidateWindow(m_hWnd, rect, erase != FALSE);
}

void CWnd::ValidateRect(const CRect* rect)
{
    Validate(m_hWnd, rect);
}

BOOL CWnd::GetUpdateRect(CRect* rect, BOOL)
{
    const SWndState* s = WindowState(m_hWnd);
    const CRect update = s ? s->update : CRect();
    if (rect)
        *rect = update;
    return update.IsRectEmpty() ? FALSE : TRUE;
}

void CWnd::UpdateWindow()
{
    const SWndState* s = WindowState(m_hWnd);
    if (s && !s->destroying && !s->update.IsRectEmpty() && IsWindowVisible())
        Deliver(m_hWnd);
}

BOOL CWnd::RedrawWindow(const CRect* rect, UINT flags)
{
    if (!m_hWnd)
        return FALSE;
    const HWND hwnd = m_hWnd;
    if (flags & RDW_INVALIDATE) {
        const bool erase = (flags & RDW_ERASE) && !(flags & RDW_NOERASE);
        InvalidateWindow(hwnd, rect, erase);
        if (flags & RDW_ALLCHILDREN) {
            for (HWND child : ChildWindows(hwnd)) {
                if (CWnd* c = LookupWindow(child))
                    c->RedrawWindow(nullptr, flags & ~(RDW_UPDATENOW | RDW_ERASENOW));
            }
        }
    }
    if (flags & RDW_VALIDATE)
        Validate(hwnd, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        UpdateWindow();
        if (flags & RDW_ALLCHILDREN)
            UpdateChildren(hwnd);
    }
    return TRUE;
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* ps)
{
    return CDC::FromHandle(::BeginPaint(m_hWnd, ps));
}

void CWnd::EndPaint(const PAINTSTRUCT* ps)
{
    ::EndPaint(m_hWnd, ps);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    SWndState* s = WindowState(hwnd);
    if (!ps)
        return nullptr;
    *ps = PAINTSTRUCT();
    if (!s)
        return nullptr;
    CRect paint;
    paint.IntersectRect(s->update, ClientRectOf(hwnd));
    const bool erase = s->eraseOwed;
    s->update.SetRectEmpty();
    s->eraseOwed = false;
    s->paintTaken = true;
    ++s->paints;
    Forget(hwnd);
    const HDC dc = CreateWindowContext(hwnd, paint);
    ps->hdc = dc;
    ps->rcPaint = paint;
    if (erase && !paint.IsRectEmpty())
        ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps)
{
    if (!ps || !ps->hdc)
        return FALSE;
    DeleteContext(ps->hdc);
    return TRUE;
}
