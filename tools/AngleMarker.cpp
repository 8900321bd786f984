/*
 * Draws and edits a two-legged angle with XOR rubber lines. m_p0, m_p1 and m_p2 hold the committed
 * angle, while m_rubber1 and m_rubber2 hold the legs as dragged. A press on the area or on a grip
 * loads the rubber lines and sets m_secondPhase, m_oneLeg and m_moveWhole, moves shift them, and
 * the release commits them. XorRubber picks its legs from those flags, so old lines must be erased
 * before a flag or an end point changes.
 */
#include "tools/AngleMarker.h"

#include "core/ResourceIds.h"
#include "platform/Dc.h"
#include "platform/Messages.h"
#include "tools/MarkerGrip.h"

CAngleMarker::CAngleMarker(CViewArea* area) : CMarker(area)
{
    const CSize size = AreaSize();
    const int w3 = size.cx / 3;
    const int h2 = size.cy / 2;
    for (int i = 0; i <= kLeg2MiddleGrip; ++i)
        AddGrip();
    // In an area 300 by 200 this gives p0 (200, 100), vertex (100, 100) and p2 (200, 100), so both
    // legs start on top of each other.
    m_p0 = CPoint(2 * w3, h2);
    m_p1 = CPoint(w3, h2);
    m_p2 = CPoint(2 * w3, h2);
    m_rubber1 = SLine{m_p0, m_p1};
    m_rubber2 = SLine{m_p1, m_p2};
    PlaceGrips();
    m_origin = CPoint(w3, h2);
    m_extent = CSize(w3, 0);
}

CAngleMarker::~CAngleMarker()
{
    // A second XOR of the same lines removes them from the screen; the drag flags are still those
    // they were drawn with.
    if (m_rubberShown)
        XorRubber(TRUE, TRUE);
    ReleaseAreaCapture();
    DestroyGrips();
}

void CAngleMarker::XorRubber(BOOL leg1, BOOL leg2, CDC* dc) const
{
    // Only the legs the drag has put on the screen: leg 1 while it is drawn, leg 2 while it
    // follows, both in a vertex drag or a move of the whole angle.
    const BOOL both = m_moveWhole || (m_secondPhase && !m_oneLeg);
    // With m_oneLeg set only leg 2 passes these tests, whatever the caller asks for; in a first
    // drag of leg 1 only leg 1 does.
    if (leg1 && (both || !m_secondPhase))
        XorLine(m_rubber1, dc);
    if (leg2 && (both || m_secondPhase))
        XorLine(m_rubber2, dc);
}

void CAngleMarker::PlaceGrips()
{
    PlaceGrip(kLeg1StartGrip, m_p0);
    PlaceGrip(kVertexGrip, m_p1);
    PlaceGrip(kLeg1MiddleGrip, Centre(m_p0, m_p1));
    PlaceGrip(kLeg2EndGrip, m_p2);
    PlaceGrip(kLeg2MiddleGrip, Centre(m_p1, m_p2));
}

CPoint CAngleMarker::GetLeg1Start() const
{
    return m_dragging ? m_rubber1.start : m_p0;
}

CPoint CAngleMarker::GetVertex() const
{
    return m_dragging ? m_rubber1.end : m_p1;
}

CPoint CAngleMarker::GetLeg2End() const
{
    // Only a following leg 2 ends at the pointer; otherwise its free end is where it starts.
    if (!m_dragging)
        return m_p2;
    return m_oneLeg ? m_rubber2.end : m_rubber2.start;
}

void CAngleMarker::Redraw(CDC* dc)
{
    // If a repaint wiped the rubber lines, the next erasing XOR would draw them instead, so they
    // are put back while a drag runs.
    if (m_dragging && m_rubberShown)
        XorRubber(TRUE, TRUE, dc);
    CMarker::Redraw(dc);
}

void CAngleMarker::Draw(CDC* dc, int dx, int dy, BOOL screen)
{
    DottedSegments(dc, {{m_p0, m_p1}, {m_p1, m_p2}}, dx, dy);
    PaintGrips(dc, dx, dy, screen, {kLeg1StartGrip, kVertexGrip, kLeg2EndGrip});
}

void CAngleMarker::OnLButtonDown(UINT, CPoint point)
{
    if (!IsActive())
        return;
    // Set even for the click that ends the second phase; the flags and rubber lines stay untouched
    // there because OnLButtonUp commits from them.
    m_dragging = TRUE;
    if (m_secondPhase || m_oneLeg)
        return;     // the click that fixes leg 2
    // Legs left by a drag that lost the mouse (a dialog took it) go first.
    if (m_rubberShown)
        XorRubber(TRUE, TRUE);
    m_rubberShown = FALSE;
    // Both lines shrink to the pressed point, so a release without a move finds start equal to end
    // and takes no leg from the drag.
    m_rubber1 = m_rubber2 = SLine{point, point};
    m_moveWhole = FALSE;
    m_secondPhase = FALSE;
    m_oneLeg = FALSE;
    BeginDrawing();
}

void CAngleMarker::OnMouseMove(UINT flags, CPoint point)
{
    if (!IsActive() || !m_dragging)
        return;
    // No button test here: after leg 1 is done, leg 2 follows the pointer with the button up.
    if (m_secondPhase) {
        if (m_rubberShown)
            XorRubber(!m_oneLeg, TRUE);
        m_rubber2.end = point;
        // In a vertex drag both rubber lines end at the vertex, so both ends go to the pointer.
        if (!m_oneLeg)
            m_rubber1.end = point;
        XorRubber(!m_oneLeg, TRUE);
    } else if (!(flags & MK_LBUTTON)) {
        return;
    } else if (m_moveWhole) {
        if (m_rubberShown)
            XorRubber(TRUE, TRUE);
        const CSize shift = ShiftCentreTo(m_rubber1.start, m_rubber1.end, point);
        // One shift for all four ends keeps the lengths of the legs and the angle between them.
        for (CPoint* p : {&m_rubber1.start, &m_rubber1.end, &m_rubber2.start, &m_rubber2.end})
            *p += shift;
        XorRubber(TRUE, TRUE);
    } else {
        if (m_rubberShown)
            XorRubber(TRUE, FALSE);
        m_rubber1.end = point;
        XorRubber(TRUE, FALSE);
    }
    m_rubberShown = TRUE;
    UpdateToolReadout();
}

void CAngleMarker::OnGripLButtonDown(CMarkerGrip* grip, UINT, CPoint)
{
    if (!IsActive() || !grip)
        return;
    m_dragging = TRUE;
    m_dragGripIndex = grip->GetIndex();
    m_moveWhole = FALSE;
    m_secondPhase = FALSE;
    m_oneLeg = FALSE;
    switch (m_dragGripIndex) {
    // With p0 = A, vertex V and p2 = B, dragging A to C commits p0 = B, V and p2 = C: the ends
    // swap roles, the angle is the same.
    case kLeg1StartGrip:
        // Leg 2 becomes leg 1; the dragged end is the new leg 2's.
        m_rubber1 = GripLine(kLeg2EndGrip, kVertexGrip);
        m_rubber2 = GripLine(kVertexGrip, kLeg1StartGrip);
        m_secondPhase = m_oneLeg = TRUE;
        break;
    case kVertexGrip:
        m_rubber1 = GripLine(kLeg1StartGrip, kVertexGrip);
        m_rubber2 = GripLine(kLeg2EndGrip, kVertexGrip);
        m_secondPhase = TRUE;
        break;
    case kLeg1MiddleGrip:
        m_rubber1 = GripLine(kLeg1StartGrip, kVertexGrip);
        m_rubber2 = GripLine(kLeg2EndGrip, kVertexGrip);
        m_moveWhole = TRUE;
        break;
    case kLeg2EndGrip:
        // m_rubber1 is not loaded here; the case relies on the leg 1 that the constructor or the
        // last release left in it, as the release reads p0 and p1 from there.
        m_rubber2 = GripLine(kVertexGrip, kLeg2EndGrip);
        m_secondPhase = m_oneLeg = TRUE;
        break;
    default: {
        const CPoint first = GripPosition(kLeg1StartGrip);
        const CPoint last = GripPosition(kLeg2EndGrip);
        m_rubber1 = GripLine(kLeg2EndGrip, kVertexGrip);
        m_rubber2 = GripLine(kLeg1StartGrip, kVertexGrip);
        // The ends swap so that p0 to p1 is the leg whose middle was grabbed; OnLButtonUp computes
        // the final shift from those two points.
        m_p0 = last;
        m_p2 = first;
        m_moveWhole = TRUE;
        break;
    }
    }
    // Nothing of this drag is drawn yet, so the first move must not erase.
    m_rubberShown = FALSE;
    CaptureArea();
}

void CAngleMarker::OnLButtonUp(UINT, CPoint point)
{
    if (!IsActive())
        return;
    m_dragging = FALSE;
    ReleaseAreaCapture();
    if (!m_moveWhole && !m_secondPhase) {
        if (m_rubberShown)
            XorRubber(TRUE, FALSE);
        BOOL follow = FALSE;
        if (!m_visible) {
            // The tool's first click: leg 1 half the area wide, running left to the vertex.
            const int quarter = AreaSize().cx / 4;
            // In an area 400 wide a click at (200, 100) gives p0 (300, 100) and the vertex at
            // (100, 100), with p2 on the vertex until leg 2 follows.
            m_p0 = CPoint(point.x + quarter, point.y);
            m_p1 = m_p2 = CPoint(point.x - quarter, point.y);
            follow = TRUE;
        }
        // A real drag overrides the default leg; a plain click on an angle already visible changes
        // nothing and starts no second phase.
        if (m_rubber1.start != m_rubber1.end) {
            m_p0 = m_rubber1.start;
            m_p1 = m_p2 = m_rubber1.end;
            follow = TRUE;
        }
        if (follow)
            m_secondPhase = m_oneLeg = TRUE;
    } else if (m_secondPhase) {
        if (m_rubberShown)
            XorRubber(!m_oneLeg, TRUE);
        m_p0 = m_rubber1.start;
        m_p1 = m_rubber1.end;
        // A following leg 2 ends at the pointer, but in a vertex drag its free end is the start of
        // the line.
        m_p2 = m_oneLeg ? m_rubber2.end : m_rubber2.start;
        SetAreaCursor(kMarkerDoneCursorId);
        m_secondPhase = m_oneLeg = FALSE;
    } else {
        if (m_rubberShown)
            XorRubber(TRUE, TRUE);
        const CSize shift = ShiftCentreTo(m_p0, m_p1, point);
        m_p0 += shift;
        m_p1 += shift;
        m_p2 += shift;
    }
    // The rubber lines restart from the committed points; for a following leg 2 that is a line of
    // no length at the vertex.
    m_rubber1 = SLine{m_p0, m_p1};
    m_rubber2 = SLine{m_p1, m_p2};
    m_rubberShown = FALSE;
    m_moveWhole = FALSE;
    ShowCommitted();
    if (m_secondPhase) {
        // Leg 2 follows the pointer until the next click, wherever the pointer goes.
        m_dragging = TRUE;
        CaptureArea();
    }
    m_visible = TRUE;
    UpdateToolReadout();
}
