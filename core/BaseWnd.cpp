/*
 * Measures a window by its outer screen rectangle and converts that into what MoveWindow expects:
 * the parent's client coordinates for a child, screen coordinates otherwise. The class finds the
 * parent itself, while the child helpers take it from the caller. Destruction runs from
 * OnNcDestroy through OnDestroyed to PostNcDestroy, where the object may delete itself.
 */
#include "core/BaseWnd.h"

#include "platform/WndClass.h"

namespace
{

// The outer rectangle in the client coordinates of the given parent, or on the screen when
// there is none.
CRect OuterRectIn(CWnd* parent, const CWnd* window)
{
    CRect rect;
    window->GetWindowRect(&rect);
    if (parent != nullptr)
        parent->ScreenToClient(&rect);
    return rect;
}

CWnd* ParentOf(const CWnd* window)
{
    // For a popup GetParent can return the owner, whose client coordinates would misplace a window
    // positioned on the screen.
    return (window->GetStyle() & WS_CHILD) != 0 ? window->GetParent() : nullptr;
}

} // namespace

CBaseWnd::CBaseWnd(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    if (classStyle != 0)
        m_className = RegisterWndClass(classStyle, cursor, background, icon);
}

// A window still alive is destroyed by the CWnd destructor, which also keeps the object from
// deleting itself a second time.
CBaseWnd::~CBaseWnd() = default;

CPoint CBaseWnd::MoveTo(int x, int y)
{
    const CRect rect = OuterRectIn(ParentOf(this), this);
    MoveWindow(x, y, rect.Width(), rect.Height(), TRUE);
    return rect.TopLeft();
}

CPoint CBaseWnd::GetPosition() const
{
    return OuterRectIn(ParentOf(this), this).TopLeft();
}

CSize CBaseWnd::Resize(int cx, int cy)
{
    const CRect rect = OuterRectIn(ParentOf(this), this);
    MoveWindow(rect.left, rect.top, cx, cy, TRUE);
    return rect.Size();
}

CSize CBaseWnd::SetClientSize(int cx, int cy)
{
    CRect client;
    GetClientRect(&client);
    // With a 2-pixel frame and no caption, a window at (10, 10) has its client corner at (12, 12)
    // and so ends up there.
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    if (CWnd* parent = ParentOf(this))
        parent->ScreenToClient(&origin);
    MoveWindow(origin.x, origin.y, cx, cy, TRUE);
    return client.Size();
}

void CBaseWnd::OnDestroyed()
{
}

void CBaseWnd::OnNcDestroy()
{
    // The subclass comes first: the base call leads on to PostNcDestroy, after which the object
    // may be gone.
    OnDestroyed();
    CWnd::OnNcDestroy();
}

void CBaseWnd::PostNcDestroy()
{
    if (m_autoDelete)
        DeleteWhenSafe();
}

void MoveChildBy(CWnd* parent, CWnd* child, int dx, int dy)
{
    if (child == nullptr)
        return;
    const CRect rect = OuterRectIn(parent, child);
    // The position counts in the parent's client area, so parent must be the child's real one.
    // FALSE leaves repainting to the caller.
    child->MoveWindow(rect.left + dx, rect.top + dy, rect.Width(), rect.Height(), FALSE);
}

int ChildLeft(CWnd* parent, CWnd* child)
{
    return child != nullptr ? OuterRectIn(parent, child).left : 0;
}

int ChildTop(CWnd* parent, CWnd* child)
{
    return child != nullptr ? OuterRectIn(parent, child).top : 0;
}

CSize GetWindowSize(CWnd* window)
{
    CRect rect;
    window->GetWindowRect(&rect);
    return rect.Size();
}

CSize GetClientSize(CWnd* window)
{
    CRect rect;
    window->GetClientRect(&rect);
    return rect.Size();
}

CSize SetClientSize(CWnd* window, int cx, int cy)
{
    const CSize previous = GetClientSize(window);
    ::SetWindowClientSize(window, cx, cy);
    return previous;
}
