/*
 * Creates control bars as child windows, moves them between their frame and a small popup of their
 * own, and lays docked bars out around a parent's client area. CreateBar builds on CreateBarIn and
 * then registers the bar with its frame; SetDockSide later changes the bar window's parent to dock
 * or float it. RepositionBars walks the parent's children, so a floating bar, which sits under its
 * popup, takes no space in the frame. The bar owns the popup but not the frame, whose pointer is
 * cleared as soon as the bar is unregistered.
 */
#include "platform/ControlBar.h"

#include "platform/Paint_p.h"
#include "platform/Screens.h"
#include "platform/Wnd_p.h"

#include <QWidget>

#include <algorithm>

namespace
{
// The small captioned window a floating bar lives in; its close box hides the bar.
class CFloatingBarWnd : public CWnd
{
public:
    explicit CFloatingBarWnd(CControlBar* bar) : m_bar(bar) {}

protected:
    void OnClose() override
    {
        // The base handler is not called, so the popup is not destroyed here. A bar without a
        // frame ignores the close box.
        if (CFrameWnd* frame = m_bar->GetDockingFrame())
            frame->ShowControlBar(m_bar, FALSE);
    }
    void OnSize(UINT type, int cx, int cy) override
    {
        CWnd::OnSize(type, cx, cy);
        // SetDockSide sizes the new popup before the bar is moved into it; without the parent test
        // the bar would be resized inside the frame.
        if (m_bar->GetSafeHwnd() && m_bar->GetParent() == this)
            m_bar->MoveWindow(0, 0, cx, cy);
    }

private:
    CControlBar* m_bar;
};

// Moves a child window under another parent, at its client origin.
void Reparent(HWND child, HWND parent)
{
    SWndState* s = WindowState(child);
    SWndState* newParent = WindowState(parent);
    if (!s || !newParent || s->parent == parent)
        return;
    // Both child lists and the child's parent field change together, so the child stands in the
    // list of the parent it names.
    if (SWndState* old = WindowState(s->parent))
        std::erase(old->children, child);
    newParent->children.push_back(child);
    s->parent = parent;
    // Qt hides a widget whose parent changes, so a visible one has to be shown again.
    const bool shown = s->visible;
    s->widget->setParent(newParent->widget);
    if (shown)
        s->widget->show();
    WindowPlaced(child, false, false);
}
} // namespace

CControlBar::~CControlBar()
{
    // Unregistered and cleared before DestroyWindow, so OnNcDestroy finds no frame and does not
    // remove the bar a second time.
    if (m_frame)
        m_frame->RemoveControlBar(this);
    m_frame = nullptr;
    DestroyWindow();
    if (m_floatWnd)
        m_floatWnd->DestroyWindow();
}

BOOL CControlBar::CreateBar(const char* className, const char* text, DWORD style, DWORD barStyle, CFrameWnd* frame,
                            UINT id)
{
    if (!CreateBarIn(className, text, style, barStyle, frame, id))
        return FALSE;
    // CreateBarIn stored the frame as a plain owner; a registered bar is reached through m_frame
    // instead.
    m_owner = nullptr;
    m_frame = frame;
    frame->AddControlBar(this);
    return TRUE;
}

BOOL CControlBar::CreateBarIn(const char* className, const char* text, DWORD style, DWORD barStyle, CWnd* parent,
                              UINT id)
{
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    m_barStyle = barStyle;
    // The first match wins: a style with both the bottom and the left bit docks at the bottom, one
    // with no alignment bit at the top.
    m_side = (barStyle & CBRS_ALIGN_BOTTOM) ? kDockBottom
             : (barStyle & CBRS_ALIGN_LEFT) ? kDockLeft
             : (barStyle & CBRS_ALIGN_RIGHT) ? kDockRight
                                              : kDockTop;
    if (!Create(className, text, style | WS_CHILD, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    m_owner = parent;
    return TRUE;
}

CWnd* CControlBar::GetBarOwner() const
{
    if (m_frame)
        return m_frame;
    // m_owner only tells that there is an owner; the window returned is the present parent.
    return m_owner && GetSafeHwnd() ? GetParent() : nullptr;
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

void CControlBar::SetBarStyle(DWORD style)
{
    m_barStyle = style;
    Invalidate();
}

BOOL CControlBar::IsBarVisible() const
{
    if (!GetSafeHwnd() || !(GetStyle() & WS_VISIBLE))
        return FALSE;
    return m_floatWnd ? (m_floatWnd->GetStyle() & WS_VISIBLE) != 0 : TRUE;
}

void CControlBar::OnNcDestroy()
{
    if (m_frame)
        m_frame->RemoveControlBar(this);
    m_frame = nullptr;
    CWnd::OnNcDestroy();
}

void CControlBar::SetDockSide(UINT side, CPoint floatAt)
{
    if (!m_frame || !GetSafeHwnd())
        return;
    const bool visible = (GetStyle() & WS_VISIBLE) != 0;
    if (side == kDockFloating) {
        const CSize size = CalcFixedLayout(TRUE);
        // A popup that still exists is reused where it stands, so floatAt counts only for a new
        // one.
        if (!m_floatWnd || !m_floatWnd->GetSafeHwnd()) {
            m_floatWnd = std::make_unique<CFloatingBarWnd>(this);
            const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
            CRect outer(CPoint(0, 0), size);
            AdjustWindowRectEx(&outer, style, FALSE, WS_EX_TOOLWINDOW);
            if (!m_floatWnd->CreateEx(WS_EX_TOOLWINDOW, nullptr, GetWindowText(), style, CRect(CPoint(0, 0), outer.Size()),
                                      m_frame, 0)) {
                // Nothing of the bar has changed yet, so a failure leaves it docked as before.
                m_floatWnd.reset();
                return;
            }
            // Its corner at the point, as the desktop places a window (a stored point may lie
            // off every screen or at the end of the int range), at the size the window took.
            m_floatWnd->GetWindowRect(&outer);
            m_floatWnd->MoveWindow(PlaceOnScreen(m_floatWnd.get(), SStoredPlace::At(floatAt, outer.Size())));
        }
        m_side = kDockFloating;
        Reparent(GetSafeHwnd(), m_floatWnd->GetSafeHwnd());
        MoveWindow(0, 0, size.cx, size.cy);
        if (visible)
            m_floatWnd->ShowWindow(SW_SHOWNA);
        return;
    }
    m_side = side;
    // The bar leaves the popup before the popup is destroyed, as a child would go with its parent.
    if (m_floatWnd && GetParent() == m_floatWnd.get()) {
        Reparent(GetSafeHwnd(), m_frame->GetSafeHwnd());
        m_floatWnd->DestroyWindow();
        m_floatWnd.reset();
    }
    Invalidate();
}

void RepositionBars(CWnd* parent, UINT first, UINT last, UINT flags, CRect* leftOver)
{
    if (!parent || !parent->GetSafeHwnd())
        return;
    CRect free;
    parent->GetClientRect(&free);
    // Bars take space in child order. In a client area 600 high, a top bar of 28 leaves rows 28 to
    // 599, and a left bar after it starts at row 28.
    for (CWnd* child = parent->GetTopWindow(); child; child = child->GetNextWindow()) {
        const UINT id = static_cast<UINT>(child->GetDlgCtrlID());
        auto* bar = dynamic_cast<CControlBar*>(child);
        if (!bar || id < first || id > last || !(bar->GetStyle() & WS_VISIBLE))
            continue;
        const UINT side = bar->GetDockSide();
        const bool horizontal = side == kDockTop || side == kDockBottom;
        const CSize size = bar->CalcFixedLayout(horizontal ? TRUE : FALSE);
        CRect place = free;
        switch (side) {
        case kDockBottom:
            // A bar thicker than the rest gets only the rest: with free from 10 to 30 and a height
            // of 28, top is max(10, 2) = 10.
            place.top = std::max(free.top, free.bottom - size.cy);
            free.bottom = place.top;
            break;
        case kDockLeft:
            place.right = std::min(free.right, free.left + size.cx);
            free.left = place.right;
            break;
        case kDockRight:
            place.left = std::max(free.left, free.right - size.cx);
            free.right = place.left;
            break;
        default:
            place.bottom = std::min(free.bottom, free.top + size.cy);
            free.top = place.bottom;
            break;
        }
        if (!(flags & reposQuery))
            bar->MoveWindow(place);
    }
    if (leftOver)
        *leftOver = free;
}
