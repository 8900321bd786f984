/*
 * Draws two line segments with the mouse and lets grips turn or move them. m_lineA and m_lineB
 * hold the committed lines, while m_rubberA and m_rubberB hold the ones being dragged, shown by
 * XOR. Two flags choose the kind of drag: m_turning for an end grip, m_moveWhole for a whole line,
 * and neither for drawing line A. A button press sets up the rubber lines, each move erases and
 * redraws them, and the release commits them. After drawing, the release starts a second phase in
 * which line B follows the pointer with no button held.
 */
#include "tools/DistanceMarker.h"

#include "core/ResourceIds.h"
#include "platform/Dc.h"
#include "platform/Messages.h"
#include "tools/MarkerGrip.h"

#include <cmath>

CDistanceMarker::CDistanceMarker(CViewArea* area) : CMarker(area)
{
    const CSize size = AreaSize();
    const int w3 = size.cx / 3;
    const int h2 = size.cy / 2;
    // One grip for each index from 0 to 5, as the enum names them.
    for (int i = 0; i <= kBMiddleGrip; ++i)
        AddGrip();
    // On an area of 300 by 200, w3 and h2 are both 100, so each line runs from (100, 100) to (200,
    // 100).
    m_lineA = m_lineB = m_rubberA = m_rubberB = SLine{CPoint(w3, h2), CPoint(2 * w3, h2)};
    PlaceGrips();
    m_origin = CPoint(w3, h2);
    m_extent = CSize(w3, 0);
}

CDistanceMarker::~CDistanceMarker()
{
    // Rubber lines still on the screen are erased by drawing them once more, since nothing could
    // remove them after the marker is gone.
    if (m_rubberShown)
        XorRubber(TRUE, TRUE);
    ReleaseAreaCapture();
    DestroyGrips();
}

// XOR drawing both shows and removes a line: a second pass over the same points restores the
// pixels. Callers must therefore erase with the old coordinates before they change m_rubberA or
// m_rubberB. The arguments only ask for lines; the drag flags decide which of them are drawn, so
// TRUE, TRUE is right in every kind of drag.
void CDistanceMarker::XorRubber(BOOL lineA, BOOL lineB, CDC* dc) const
{
    // Only the lines the drag has put on the screen: A while it is drawn, the line moved whole,
    // or both while they turn.
    const BOOL a = lineA && (m_turning || !m_moveWhole || m_moveLineA);
    const BOOL b = lineB && (m_turning || (m_moveWhole && !m_moveLineA));
    if (a)
        XorLine(m_rubberA, dc);
    if (b)
        XorLine(m_rubberB, dc);
}

void CDistanceMarker::PlaceGrips()
{
    PlaceGrip(kAStartGrip, m_lineA.start);
    PlaceGrip(kAEndGrip, m_lineA.end);
    PlaceGrip(kAMiddleGrip, Centre(m_lineA.start, m_lineA.end));
    PlaceGrip(kBStartGrip, m_lineB.start);
    PlaceGrip(kBEndGrip, m_lineB.end);
    PlaceGrip(kBMiddleGrip, Centre(m_lineB.start, m_lineB.end));
}

CPoint CDistanceMarker::GetLineAStart() const
{
    return ShownA().start;
}

CPoint CDistanceMarker::GetLineAEnd() const
{
    return ShownA().end;
}

CPoint CDistanceMarker::GetLineACentre() const
{
    return Centre(ShownA().start, ShownA().end);
}

CPoint CDistanceMarker::GetLineBStart() const
{
    return ShownB().start;
}

CPoint CDistanceMarker::GetLineBEnd() const
{
    return ShownB().end;
}

CPoint CDistanceMarker::GetLineBCentre() const
{
    return Centre(ShownB().start, ShownB().end);
}

void CDistanceMarker::Redraw(CDC* dc)
{
    // m_rubberShown stays set, so the next move erases the lines as usual.
    if (m_dragging && m_rubberShown)
        XorRubber(TRUE, TRUE, dc);
    CMarker::Redraw(dc);
}

void CDistanceMarker::Draw(CDC* dc, int dx, int dy, BOOL screen)
{
    DottedSegments(dc, {{m_lineA.start, m_lineA.end}, {m_lineB.start, m_lineB.end}}, dx, dy);
    PaintGrips(dc, dx, dy, screen, {kAStartGrip, kAEndGrip, kBStartGrip, kBEndGrip});
}

void CDistanceMarker::OnLButtonDown(UINT, CPoint point)
{
    if (!IsActive())
        return;
    m_dragging = TRUE;
    // Nothing is committed yet: OnLButtonUp drops the line at the release point. Returning here
    // keeps the code below from shrinking the rubber lines to a single point.
    if (m_moveWhole) {
        // The click that drops the following line.
        SetAreaCursor(kMarkerDoneCursorId);
        return;
    }
    // Lines left by a drag that lost the mouse (a dialog took it) go first.
    if (m_rubberShown)
        XorRubber(TRUE, TRUE);
    m_rubberShown = FALSE;
    // Start and end coincide, so a click without a move leaves a line of no length, which
    // OnLButtonUp recognises.
    m_rubberA = m_rubberB = SLine{point, point};
    m_turning = FALSE;
    BeginDrawing();
}

void CDistanceMarker::OnMouseMove(UINT flags, CPoint point)
{
    if (!IsActive() || !m_dragging)
        return;
    // Tested before the button state, because a line that follows the pointer after drawing moves
    // with the button up. Drawing and turning need the button held.
    if (m_moveWhole) {
        if (m_rubberShown)
            XorRubber(m_moveLineA, !m_moveLineA);
        SLine& moved = m_moveLineA ? m_rubberA : m_rubberB;
        moved = CentredAt(moved, point);
        XorRubber(m_moveLineA, !m_moveLineA);
    } else if (!(flags & MK_LBUTTON)) {
        return;
    } else if (m_turning) {
        if (m_rubberShown)
            XorRubber(TRUE, TRUE);
        m_rubberB.end = point;
        // Line B ends at the pointer, and line A takes its direction but keeps its own length.
        // With B from (10, 10) to (10, 60), t is a quarter turn; with m_lengthA at 40, turned is
        // (0, 40) and A ends 40 pixels below its start.
        const double t = std::atan2(static_cast<double>(m_rubberB.end.y - m_rubberB.start.y),
                                    static_cast<double>(m_rubberB.end.x - m_rubberB.start.x));
        // Each component truncated toward zero and cut to 16 bits, as the arrow heads turn.
        const CSize turned(static_cast<short>(static_cast<int>(m_lengthA * std::cos(t))),
                           static_cast<short>(static_cast<int>(m_lengthA * std::sin(t))));
        m_rubberA.end = m_rubberA.start + turned;
        XorRubber(TRUE, TRUE);
    } else {
        if (m_rubberShown)
            XorRubber(TRUE, FALSE);
        // While line A is drawn, both ends move together but only A is XORed, as B would cover it
        // and cancel it out.
        m_rubberA.end = m_rubberB.end = point;
        XorRubber(TRUE, FALSE);
    }
    m_rubberShown = TRUE;
    UpdateToolReadout();
}

// Sets up the rubber lines for the grip taken. For an end grip, the line taken becomes m_rubberB
// with the held end as its end point, because OnMouseMove moves m_rubberB.end and turns about
// m_rubberB.start. The other line becomes m_rubberA, listed in the same direction so that both
// turn alike. Taking A's start grip, for example, makes B run from A's end to A's start.
void CDistanceMarker::OnGripLButtonDown(CMarkerGrip* grip, UINT, CPoint)
{
    if (!IsActive() || !grip)
        return;
    m_dragging = TRUE;
    m_dragGripIndex = grip->GetIndex();
    m_turning = TRUE;
    m_moveWhole = FALSE;
    switch (m_dragGripIndex) {
    case kAStartGrip:
        m_rubberA = GripLine(kBEndGrip, kBStartGrip);
        m_rubberB = GripLine(kAEndGrip, kAStartGrip);
        break;
    case kAEndGrip:
        m_rubberA = GripLine(kBStartGrip, kBEndGrip);
        m_rubberB = GripLine(kAStartGrip, kAEndGrip);
        break;
    case kAMiddleGrip:
        // m_rubberB is left alone: it still equals m_lineB from the last release or the
        // constructor, so the getters report the resting line correctly during the drag.
        m_rubberA = GripLine(kAEndGrip, kAStartGrip);
        m_turning = FALSE;
        m_moveWhole = TRUE;
        m_moveLineA = TRUE;
        break;
    case kBStartGrip:
        m_rubberA = GripLine(kAEndGrip, kAStartGrip);
        m_rubberB = GripLine(kBEndGrip, kBStartGrip);
        break;
    case kBEndGrip:
        m_rubberA = GripLine(kAStartGrip, kAEndGrip);
        m_rubberB = GripLine(kBStartGrip, kBEndGrip);
        break;
    default:
        m_rubberB = GripLine(kBStartGrip, kBEndGrip);
        m_turning = FALSE;
        m_moveWhole = TRUE;
        m_moveLineA = FALSE;
        break;
    }
    m_rubberShown = FALSE;
    // Measured once per drag, so that the truncation in OnMouseMove does not shorten line A a
    // little more with each move.
    if (m_turning)
        m_lengthA = std::hypot(static_cast<double>(m_rubberA.end.x - m_rubberA.start.x),
                               static_cast<double>(m_rubberA.end.y - m_rubberA.start.y));
    CaptureArea();
}

// Commits according to the kind of drag. The rubber lines are erased in each branch while the
// flags still describe them, since XorRubber reads those flags; only then do the flags change.
void CDistanceMarker::OnLButtonUp(UINT, CPoint point)
{
    if (!IsActive())
        return;
    m_dragging = FALSE;
    ReleaseAreaCapture();
    if (!m_moveWhole && !m_turning) {
        SetAreaCursor(kMarkerDrawCursorId);
        if (m_rubberShown)
            XorRubber(TRUE, FALSE);
        BOOL follow = FALSE;
        if (!m_visible) {
            // The tool's first click: two coinciding lines through it, half the area wide.
            const int quarter = AreaSize().cx / 4;
            m_lineA = m_lineB = SLine{CPoint(point.x - quarter, point.y), CPoint(point.x + quarter, point.y)};
            follow = TRUE;
        }
        // A real drag replaces the default lines. A plain click on a marker already visible meets
        // neither condition and keeps the committed lines.
        if (m_rubberA.start != m_rubberA.end) {
            m_lineA = m_lineB = m_rubberA;
            follow = TRUE;
        }
        if (follow) {
            // Line B is the one to follow: the next move XORs it alone, while A rests.
            m_moveWhole = TRUE;
            m_moveLineA = FALSE;
        }
    } else if (m_turning) {
        SetAreaCursor(kMarkerDoneCursorId);
        if (m_rubberShown)
            XorRubber(TRUE, TRUE);
        // The lines may change roles: the dragged one is B now.
        m_lineA = m_rubberA;
        m_lineB = m_rubberB;
        m_moveWhole = FALSE;
    } else {
        if (m_rubberShown)
            XorRubber(m_moveLineA, !m_moveLineA);
        // The committed line itself is centred on the release point, so its direction is kept even
        // where the rubber line ran the other way.
        SLine& committed = m_moveLineA ? m_lineA : m_lineB;
        committed = CentredAt(committed, point);
        m_moveWhole = FALSE;
    }
    // Both pairs agree again, which matters when m_dragging goes back to TRUE below and the
    // getters read the rubber lines.
    m_rubberA = m_lineA;
    m_rubberB = m_lineB;
    m_turning = FALSE;
    m_rubberShown = FALSE;
    ShowCommitted();
    m_visible = TRUE;
    if (m_moveWhole) {
        // Line B follows the pointer until the next click, wherever the pointer goes.
        m_dragging = TRUE;
        // The capture was released at the top of this method, so the following phase has to take
        // it again.
        CaptureArea();
    }
    UpdateToolReadout();
}
