/*
 * Lets the user draw, drag and adjust a line with optional arrow heads. The committed ends are
 * m_start and m_end; the band under the mouse has its own pair, which GetStart and GetEnd return
 * during a drag. A press sets up the band, mouse moves redraw it by XOR, and the release commits
 * it and shows the line anew. Since a second identical XOR takes a band off, the old band must be
 * drawn again at its stored ends before those change.
 */
#include "tools/LineMarker.h"

#include "core/NumericHelpers.h"
#include "core/ResourceIds.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/Messages.h"
#include "tools/MarkerGrip.h"

#include <cmath>

CLineMarker::CLineMarker(CViewArea* area) : CMarker(area)
{
    const CSize size = AreaSize();
    const int w3 = size.cx / 3;
    const int h2 = size.cy / 2;
    // Added in index order, so the slots match kStartGrip, kEndGrip and kMiddleGrip. In an area of
    // 300 by 200 they land on (100, 100), (200, 100) and (150, 100).
    for (int i = 0; i < 3; ++i)
        AddGrip();
    m_start = m_rubberStart = CPoint(w3, h2);
    m_end = m_rubberEnd = CPoint(2 * w3, h2);
    PlaceGrip(kStartGrip, m_start);
    PlaceGrip(kEndGrip, m_end);
    PlaceGrip(kMiddleGrip, CPoint((3 * w3) / 2, h2));
    m_origin = CPoint(w3, h2);
    m_extent = CSize(w3, 0);
}

CLineMarker::~CLineMarker()
{
    // A band still on the area is XORed once more, which removes it.
    if (m_rubberShown)
        XorSegments({{m_rubberStart, m_rubberEnd}});
    ReleaseAreaCapture();
    DestroyGrips();
}

void CLineMarker::ArrowHead(CPoint from, CPoint to, BOOL atStart, CPoint corners[3])
{
    // Pixel y grows downwards, so the y difference is reversed to get the usual angle. At the
    // start the sides point along the line (20 degrees), at the end back along it (160 degrees).
    // For a line from (0, 0) to (100, 0) the end's tip is (100, 0) and the other corners lie about
    // 12 pixels back and 4 to either side.
    const double a = std::atan2(static_cast<double>(from.y - to.y), static_cast<double>(to.x - from.x));
    const double turn = atStart ? kArrowSideAngle : kArrowEndAngle;
    const CPoint tip = atStart ? from : to;
    const CPoint arm(kArrowLength, 0);
    corners[0] = tip;
    corners[1] = tip + RotatePoint(arm, a + turn);
    corners[2] = tip + RotatePoint(arm, a - turn);
}

void CLineMarker::DrawArrows(CDC* dc, int dx, int dy) const
{
    if (!dc || !(m_startArrow || m_endArrow))
        return;
    // Saved and restored around the loop, so the caller's brush and pen come back.
    const int saved = dc->SaveDC();
    dc->SelectStockObject(BLACK_BRUSH);
    dc->SelectStockObject(WHITE_PEN);
    const CSize shift(dx, dy);
    for (const BOOL atStart : {TRUE, FALSE}) {
        if (!(atStart ? m_startArrow : m_endArrow))
            continue;
        CPoint corners[3];
        ArrowHead(m_start + shift, m_end + shift, atStart, corners);
        dc->Polygon(corners, 3);
    }
    dc->RestoreDC(saved);
}

void CLineMarker::Redraw(CDC* dc)
{
    // A band is part of the picture during a drag: it is put into this dc too, so that the next
    // mouse move finds something to erase.
    if (m_dragging)
        XorSegments({{m_rubberStart, m_rubberEnd}}, dc);
    // While the whole line moves, its committed ends follow the band, so drawing them as well
    // would put a second line over it.
    if (m_visible && !m_moveWhole) {
        DrawArrows(dc, 0, 0);
        DottedSegments(dc, {{m_start, m_end}});
        InvalidateGrips();
    }
}

void CLineMarker::Draw(CDC* dc, int dx, int dy, BOOL screen)
{
    // An end that carries an arrow head gets no grip in the picture, and the middle grip is not
    // painted here.
    if (!m_startArrow)
        PaintGrips(dc, dx, dy, screen, {kStartGrip});
    if (!m_endArrow)
        PaintGrips(dc, dx, dy, screen, {kEndGrip});
    DottedSegments(dc, {{m_start, m_end}}, dx, dy);
    DrawArrows(dc, dx, dy);
}

void CLineMarker::PlaceGrips()
{
    PlaceGrip(kStartGrip, m_start);
    PlaceGrip(kEndGrip, m_end);
    PlaceGrip(kMiddleGrip, Centre(m_start, m_end));
}

void CLineMarker::PlaceFromBase()
{
    m_start = m_rubberStart = m_origin;
    m_end = m_rubberEnd = m_origin + m_extent;
    PlaceGrips();
}

void CLineMarker::OnExtentSet()
{
    PlaceFromBase();
}

void CLineMarker::OnOriginSet()
{
    PlaceFromBase();
}

void CLineMarker::BaseFromLine()
{
    // The rectangle does not keep the line's direction. A line from (80, 10) to (20, 50) gives
    // origin (20, 10) and extent (60, 40), from which PlaceFromBase makes a line from (20, 10) to
    // (80, 50).
    const CRect r = Normalised(m_start, m_end);
    m_origin = r.TopLeft();
    m_extent = r.Size();
}

void CLineMarker::SetStartArrow(BOOL on)
{
    if (on == m_startArrow)
        return;
    m_startArrow = on;
    RepaintArea();
}

void CLineMarker::SetEndArrow(BOOL on)
{
    if (on == m_endArrow)
        return;
    m_endArrow = on;
    RepaintArea();
}

void CLineMarker::SetClampToArea(BOOL on)
{
    m_clampToArea = on;
    if (!on)
        return;
    const CRect base(m_origin, m_extent);
    // An edge on the area's width or height counts as outside: in an area 300 wide, a right edge
    // at 299 keeps the line and one at 300 collapses it.
    if (CornersInsideArea(base))
        return;
    m_dragging = FALSE;
    m_moveWhole = FALSE;
    m_rubberStart = m_rubberEnd = m_origin = AreaCentre();
    m_extent = CSize(0, 0);
    PlaceFromBase();
    RepaintArea();
}

// The point passed must be m_start or m_end itself, because its address picks the band end that
// follows. With both copies set, GetStart and GetEnd agree whether or not a drag is running.
void CLineMarker::SetEndPoint(CPoint* point, int grip, int x, int y)
{
    *point = CPoint(x, y);
    (point == &m_start ? m_rubberStart : m_rubberEnd) = *point;
    PlaceGrip(grip, *point);
    BaseFromLine();
    RepaintArea();
    UpdateToolReadout();
}

void CLineMarker::SetStart(int x, int y)
{
    SetEndPoint(&m_start, kStartGrip, x, y);
}

void CLineMarker::SetEnd(int x, int y)
{
    SetEndPoint(&m_end, kEndGrip, x, y);
}

void CLineMarker::OnLButtonDown(UINT, CPoint point)
{
    if (!IsActive())
        return;
    // A band left by a drag that lost the mouse (a dialog took it) goes first.
    if (m_rubberShown)
        XorSegments({{m_rubberStart, m_rubberEnd}});
    m_rubberShown = FALSE;
    // The band starts with no length and unshown. OnMouseMove shows it once the pointer leaves
    // this point, and OnLButtonUp takes a band that was not shown as a click.
    m_rubberStart = m_rubberEnd = point;
    m_dragging = TRUE;
    m_moveWhole = FALSE;
    m_gripDrag = FALSE;
    BeginDrawing();
}

void CLineMarker::OnGripLButtonDown(CMarkerGrip* grip, UINT, CPoint)
{
    if (!IsActive() || !grip)
        return;
    m_dragging = TRUE;
    m_gripDrag = TRUE;
    m_dragGripIndex = grip->GetIndex();
    switch (m_dragGripIndex) {
    case kStartGrip:
        // The moving end is kept in m_rubberEnd, so for the start grip the two ends are swapped
        // here; OnLButtonUp writes m_rubberEnd back to m_start.
        m_rubberStart = GripPosition(kEndGrip);
        m_rubberEnd = GripPosition(kStartGrip);
        break;
    case kEndGrip:
        m_rubberStart = GripPosition(kStartGrip);
        m_rubberEnd = GripPosition(kEndGrip);
        break;
    default:
        m_rubberStart = GripPosition(kStartGrip);
        m_rubberEnd = GripPosition(kEndGrip);
        m_moveWhole = TRUE;
        break;
    }
    XorSegments({{m_rubberStart, m_rubberEnd}});
    CaptureArea();
}

void CLineMarker::OnMouseMove(UINT flags, CPoint point)
{
    if (!IsActive() || !m_dragging || !(flags & MK_LBUTTON))
        return;
    if (m_moveWhole) {
        // Not normalised, so left is the start's x and may exceed right. That is why both edges
        // are tested against both borders: left 40 and right -20 become 60 and 0. TopLeft and
        // BottomRight then still give start and end.
        CRect r(m_rubberStart, m_rubberEnd);
        r.OffsetRect(ShiftCentreTo(m_rubberStart, m_rubberEnd, point));
        if (m_clampToArea) {
            const CSize size = AreaSize();
            if (r.left < 0)
                r.OffsetRect(-r.left, 0);
            if (r.right < 0)
                r.OffsetRect(-r.right, 0);
            if (r.top < 0)
                r.OffsetRect(0, -r.top);
            if (r.bottom < 0)
                r.OffsetRect(0, -r.bottom);
            if (r.right > size.cx)
                r.OffsetRect(size.cx - r.right, 0);
            if (r.left > size.cx)
                r.OffsetRect(size.cx - r.left, 0);
            if (r.bottom > size.cy)
                r.OffsetRect(0, size.cy - r.bottom);
            if (r.top > size.cy)
                r.OffsetRect(0, size.cy - r.top);
        }
        const CPoint from = r.TopLeft();
        const CPoint to = r.BottomRight();
        XorSegments({{m_rubberStart, m_rubberEnd}});
        XorSegments({{from, to}});
        // The committed ends move along with the band, so the release has no ends to copy for a
        // whole-line move.
        m_start = m_rubberStart = from;
        m_end = m_rubberEnd = to;
    } else {
        const CPoint p = m_clampToArea ? LimitToArea(point) : point;
        if (m_rubberShown) {
            XorSegments({{m_rubberStart, m_rubberEnd}});
            XorSegments({{m_rubberStart, p}});
        } else if (p != m_rubberStart) {
            m_rubberShown = TRUE;
            XorSegments({{m_rubberStart, p}});
        }
        m_rubberEnd = p;
    }
    UpdateToolReadout();
}

void CLineMarker::OnLButtonUp(UINT, CPoint point)
{
    if (!IsActive())
        return;
    ReleaseAreaCapture();
    if (!m_moveWhole) {
        if (m_rubberShown) {
            XorSegments({{m_rubberStart, m_rubberEnd}});
            if (!m_gripDrag) {
                m_start = m_rubberStart;
                m_end = m_rubberEnd;
            } else if (m_dragGripIndex == kStartGrip) {
                m_start = m_rubberEnd;
            } else if (m_dragGripIndex == kEndGrip) {
                m_end = m_rubberEnd;
            }
            BaseFromLine();
            SetAreaCursor(kMarkerDoneCursorId);
        } else if (!m_visible) {
            // The tool's first click: a line to the centre, or a horizontal one with both heads.
            const CSize size = AreaSize();
            // Reached only while the marker is hidden; a click beside a visible line leaves its
            // ends alone. With both heads in an area 400 wide, a click at (200, 50) gives a line
            // from (300, 50) to (100, 50).
            if (!(m_startArrow && m_endArrow)) {
                m_start = point;
                m_end = AreaCentre();
            } else {
                m_start = CPoint(point.x + size.cx / 4, point.y);
                m_end = CPoint(point.x - size.cx / 4, point.y);
            }
        }
    }
    // Cleared before ShowCommitted, whose Redraw would otherwise draw the band again or leave the
    // line out, and before the readout, which would still get the band's ends.
    m_moveWhole = FALSE;
    m_gripDrag = FALSE;
    m_rubberShown = FALSE;
    m_dragging = FALSE;
    ShowCommitted();
    UpdateToolReadout();
}

void CLineMarker::OnGripLButtonUp(CMarkerGrip*, UINT, CPoint)
{
    // Only a drag begun on a grip has a band to take back (a double click's second release
    // has none).
    if (!IsActive() || !m_dragging)
        return;
    XorSegments({{m_rubberStart, m_rubberEnd}});
    ReleaseAreaCapture();
    m_gripDrag = FALSE;
    m_dragging = FALSE;
}
