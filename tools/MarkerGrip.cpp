/*
 * Puts a small square child window on a marker's point and turns the mouse on it into calls on
 * that marker. Presses, releases and window moves go out through m_marker, which OnDestroyed
 * clears, so the handlers test it before use. One Paint serves both the grip's own window and a
 * foreign context such as a printer's.
 */
#include "tools/MarkerGrip.h"

#include "core/ResourceIds.h"
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "tools/Marker.h"

namespace
{
// Grip ids grow over the program's life.
UINT g_nextGripId = 1;
constexpr COLORREF kBorder = RGB(255, 255, 255);
constexpr COLORREF kInside = RGB(0, 0, 0);
} // namespace

CMarkerGrip::CMarkerGrip(CWnd* area, CMarker* marker, WORD index)
    : CBaseWnd(CS_OWNDC | CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_WINDOWTEXT), nullptr), m_index(index),
      m_marker(marker), m_cursor(LoadCursor(kGripCursorId))
{
    Create(GetRegisteredClassName(), "", WS_CHILD, CRect(0, 0, 5, 5), area, g_nextGripId++);
    CBaseWnd::SetClientSize(kSide, kSide);
}

CMarkerGrip::~CMarkerGrip()
{
    // An object going before its window (held by value, or a failed start) takes the window.
    if (GetSafeHwnd()) {
        // Switched off first, or the end of the window would delete this object a second time
        // while its destructor runs.
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

void CMarkerGrip::SetPosition(int x, int y)
{
    m_position = CPoint(x, y);
    MoveTo(x - kHotOffset, y - kHotOffset);
}

void CMarkerGrip::Paint(CDC* dc, int x, int y, BOOL screen)
{
    if (!dc)
        return;
    CRect square(0, 0, kSide, kSide);
    square.OffsetRect(x, y);
    if (!screen) {
        // The base's GetPosition gives the window's place, this class's own the marked point: for
        // a grip on (100, 50) the window lies at (98, 48).
        const CPoint at = CBaseWnd::GetPosition();
        square.OffsetRect(at.x, at.y);
    }
    dc->FillSolidRect(&square, kBorder);
    square.DeflateRect(1, 1);
    dc->FillSolidRect(&square, kInside);
}

void CMarkerGrip::OnDestroyed()
{
    // Cleared before the call, so nothing that ForgetGrip sets off comes back to the marker
    // through this grip.
    CMarker* marker = m_marker;
    m_marker = nullptr;
    if (marker)
        marker->ForgetGrip(m_index);
    CBaseWnd::OnDestroyed();
}

void CMarkerGrip::OnLButtonDown(UINT flags, CPoint point)
{
    // The marker may destroy this grip while handling the press; Default must then not run on the
    // deleted object.
    CWndDeleteGuard guard(this);
    if (m_marker)
        m_marker->OnGripLButtonDown(this, flags, point);
    if (!guard.IsDestroyed())
        Default();
}

void CMarkerGrip::OnLButtonUp(UINT flags, CPoint point)
{
    CWndDeleteGuard guard(this);
    if (m_marker)
        m_marker->OnGripLButtonUp(this, flags, point);
    if (!guard.IsDestroyed())
        Default();
}

void CMarkerGrip::OnMove(int x, int y)
{
    CBaseWnd::OnMove(x, y);
    if (m_marker)
        m_marker->OnGripMoved(this, x, y);
}

void CMarkerGrip::OnPaint()
{
    CPaintDC dc(this);
    Paint(&dc, 0, 0, TRUE);
}

BOOL CMarkerGrip::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest != HTCLIENT)
        return CBaseWnd::OnSetCursor(wnd, hitTest, message);
    ::SetCursor(m_cursor);
    return TRUE;
}
