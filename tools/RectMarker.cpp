/*
 * Keeps a rectangle that is dragged out on the area, reshaped by its corners or moved by its
 * centre. During a drag m_anchor and m_corner hold the working rectangle, drawn as an XOR band;
 * m_origin and m_extent hold the committed one and change when the area gets the release.
 * m_rubberShown records that a band drawn by a mouse move is on the screen, so that it can be
 * removed by drawing it once more with the same corners.
 */
#include "tools/RectMarker.h"

#include "core/ResourceIds.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/Messages.h"
#include "tools/MarkerGrip.h"

#include <cstdlib>

CRectMarker::CRectMarker(CViewArea* area) : CMarker(area)
{
    const CSize size = AreaSize();
    // AddGrip numbers the grips in order of creation, so five calls match the indexes 0 to 4 of
    // the enum.
    for (int i = 0; i <= kCentreGrip; ++i)
        AddGrip();
    m_origin = CPoint(size.cx / 3, size.cy / 2);
    m_extent = CSize(size.cx / 3, size.cy / 3);
    PlaceGrips();
    SetSquare(FALSE);
}

CRectMarker::~CRectMarker()
{
    if (m_rubberShown)
        XorRectangle(m_anchor, m_corner);
    ReleaseAreaCapture();
    DestroyGrips();
}

// Right and bottom grips sit one pixel inside the extent because Rectangle leaves out its right
// and bottom edges. Origin (10, 20) with extent (31, 21) puts the corners at (10, 20), (40, 20),
// (40, 40) and (10, 40), and the centre at (25, 30), truncated.
void CRectMarker::PlaceGrips()
{
    const int x = m_origin.x;
    const int y = m_origin.y;
    const int cx = m_extent.cx;
    const int cy = m_extent.cy;
    PlaceGrip(kTopLeftGrip, CPoint(x, y));
    PlaceGrip(kTopRightGrip, CPoint(x + cx - 1, y));
    PlaceGrip(kBottomRightGrip, CPoint(x + cx - 1, y + cy - 1));
    PlaceGrip(kBottomLeftGrip, CPoint(x, y + cy - 1));
    PlaceGrip(kCentreGrip, CPoint((2 * x + cx) / 2, (2 * y + cy) / 2));
}

void CRectMarker::OnExtentSet()
{
    PlaceGrips();
}

void CRectMarker::OnOriginSet()
{
    PlaceGrips();
}

void CRectMarker::Redraw(CDC* dc)
{
    // A repaint during a drag wipes the band, so it is drawn again here to keep the next XOR in
    // step.
    if (m_dragging)
        XorRectangle(m_anchor, m_corner, dc);
    CMarker::Redraw(dc);
}

void CRectMarker::Draw(CDC* dc, int dx, int dy, BOOL screen)
{
    if (!dc)
        return;
    {
        // The inner block ends the pen's life before the grips are painted, giving the context
        // back its former state.
        CMarkerPen pen(dc, FALSE);
        dc->SelectStockObject(NULL_BRUSH);
        const int x = m_origin.x + dx;
        const int y = m_origin.y + dy;
        dc->Rectangle(x, y, x + m_extent.cx, y + m_extent.cy);
    }
    PaintGrips(dc, dx, dy, screen, {kTopLeftGrip, kTopRightGrip, kBottomRightGrip, kBottomLeftGrip});
}

void CRectMarker::SetSquare(BOOL on)
{
    m_square = on;
    if (!on)
        return;
    if (m_extent.cx != m_extent.cy)
        PlaceGrips();
    RepaintArea();
}

// The previous setting is returned so that a caller can put it back later.
BOOL CRectMarker::SetShiftInverts(BOOL on)
{
    const BOOL previous = m_shiftInverts;
    m_shiftInverts = on;
    return previous;
}

// Switching it on tests the rectangle at once. One with a corner outside is not shifted inwards
// but shrinks to zero size at the area's centre, and a drag in progress ends with it.
void CRectMarker::SetClampToArea(BOOL on)
{
    m_clampToArea = on;
    if (!on || CornersInsideArea(GetRect()))
        return;
    m_dragging = FALSE;
    m_moveWhole = FALSE;
    m_anchor = m_corner = m_origin = AreaCentre();
    m_extent = CSize(0, 0);
    PlaceGrips();
    RepaintArea();
}

CRect CRectMarker::GetRect() const
{
    if (m_dragging)
        return Normalised(m_anchor, m_corner);
    return CRect(m_origin, m_extent);
}

void CRectMarker::OnLButtonDown(UINT, CPoint point)
{
    if (!IsActive())
        return;
    // A rectangle left by a drag that lost the mouse (a dialog took it) goes first.
    if (m_rubberShown)
        XorRectangle(m_anchor, m_corner);
    m_rubberShown = FALSE;
    m_anchor = m_corner = point;
    m_dragging = TRUE;
    m_moveWhole = FALSE;
    BeginDrawing();
}

void CRectMarker::OnGripLButtonDown(CMarkerGrip* grip, UINT, CPoint)
{
    if (!IsActive() || !grip)
        return;
    // The fixed corner is the grip opposite the pressed one; the centre grip moves it all.
    static constexpr int kOpposite[] = {kBottomRightGrip, kBottomLeftGrip, kTopLeftGrip, kTopRightGrip};
    m_dragging = TRUE;
    // Pressing grip 0 (top left) fixes grip 2 (bottom right) as the anchor, and grip 0's own point
    // becomes the moving corner. The table has four entries, so the centre grip must not index it.
    const WORD index = grip->GetIndex();
    if (index < kCentreGrip) {
        m_anchor = GripPosition(kOpposite[index]);
        m_corner = GripPosition(index);
        m_moveWhole = FALSE;
    } else {
        m_anchor = GripPosition(kTopLeftGrip);
        m_corner = GripPosition(kBottomRightGrip);
        m_moveWhole = TRUE;
    }
    XorRectangle(m_anchor, m_corner);
    CaptureArea();
}

void CRectMarker::OnMouseMove(UINT flags, CPoint point)
{
    if (!IsActive() || !m_dragging || !(flags & MK_LBUTTON))
        return;
    const CSize size = AreaSize();
    if (m_moveWhole) {
        CRect r(m_anchor, m_corner);
        r.OffsetRect(ShiftCentreTo(m_anchor, m_corner, point));
        // The rectangle is pushed back by its overhang and keeps its size: in an area 100 wide,
        // one from 80 to 110 moves to 70 to 100.
        if (m_clampToArea) {
            if (r.left < 0)
                r.OffsetRect(-r.left, 0);
            if (r.top < 0)
                r.OffsetRect(0, -r.top);
            if (r.right > size.cx)
                r.OffsetRect(size.cx - r.right, 0);
            if (r.bottom > size.cy)
                r.OffsetRect(0, size.cy - r.bottom);
        }
        XorRectangle(m_anchor, m_corner);
        XorRectangle(r.TopLeft(), r.BottomRight());
        m_anchor = r.TopLeft();
        m_corner = r.BottomRight();
    } else {
        CPoint p = m_clampToArea ? LimitToArea(point) : point;
        const BOOL shift = (flags & MK_SHIFT) ? TRUE : FALSE;
        // m_square overrides the key. Otherwise Shift squares the drag, or frees it when
        // m_shiftInverts is set; it is read on every move, so the operator can change over in
        // mid-drag.
        m_squareDrag = m_square ? TRUE : (m_shiftInverts ? !shift : shift);
        // From anchor (10, 10) to (50, 30) dx is -40 and dy is -20; the height is shorter, so p.x
        // becomes 10 + 20 and the corner (30, 30).
        if (m_squareDrag) {
            // The longer side is cut to the shorter one; the drag keeps its direction.
            const int dx = m_anchor.x - p.x;
            const int dy = m_anchor.y - p.y;
            if (std::abs(dx) <= std::abs(dy))
                p.y = dy >= 0 ? m_anchor.y - std::abs(dx) : m_anchor.y + std::abs(dx);
            else
                p.x = dx >= 0 ? m_anchor.x - std::abs(dy) : m_anchor.x + std::abs(dy);
        }
        // A drag on the area gets its first band when the pointer leaves the anchor. A plain click
        // thus leaves m_rubberShown FALSE, which is how OnLButtonUp tells it from a drag.
        if (m_rubberShown) {
            XorRectangle(m_anchor, m_corner);
            XorRectangle(m_anchor, p);
        } else if (p != m_anchor) {
            m_rubberShown = TRUE;
            XorRectangle(m_anchor, p);
        }
        m_corner = p;
    }
    UpdateToolReadout();
}

// Commits by the kind of drag: a whole move takes the new origin, a band gives origin and extent,
// and a plain click places a hidden rectangle around the pointer. With extent (90, 60), a first
// click at (100, 100) gives origin (55, 70). A plain click while the rectangle is visible leaves
// its place unchanged.
void CRectMarker::OnLButtonUp(UINT, CPoint point)
{
    if (!IsActive())
        return;
    ReleaseAreaCapture();
    if (m_moveWhole) {
        // The extent is left alone: the band spans the grips, one pixel less than the extent each
        // way, and taking its size would shrink the rectangle with every move.
        m_origin = m_anchor;
    } else if (m_rubberShown) {
        XorRectangle(m_anchor, m_corner);
        const CRect r = Normalised(m_anchor, m_corner);
        m_origin = r.TopLeft();
        m_extent = r.Size();
        SetAreaCursor(kMarkerDoneCursorId);
    } else if (!m_visible) {
        // The tool's first click: the rectangle as it is, centred on the click.
        m_origin = CPoint(point.x - m_extent.cx / 2, point.y - m_extent.cy / 2);
    }
    // The drag is over before the area repaints, so no band is drawn into the fresh picture.
    m_moveWhole = FALSE;
    m_rubberShown = FALSE;
    m_dragging = FALSE;
    ShowCommitted();
    UpdateToolReadout();
}

// A release on the grip itself gives up the drag: the committed rectangle stays as it was and the
// tool is not told.
void CRectMarker::OnGripLButtonUp(CMarkerGrip*, UINT, CPoint)
{
    // Only a drag begun on a grip has a band to take back (a double click's second release
    // has none).
    if (!IsActive() || !m_dragging)
        return;
    XorRectangle(m_anchor, m_corner);
    ReleaseAreaCapture();
    m_moveWhole = FALSE;
    m_dragging = FALSE;
}
