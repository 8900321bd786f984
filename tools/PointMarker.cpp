/*
 * Keeps a single point of the area, shown by one grip and moved by press and release. A press
 * captures the mouse for the area, so the release normally arrives in OnLButtonUp in area
 * coordinates, and only there is the point changed.
 */
#include "tools/PointMarker.h"

#include "platform/Messages.h"

CPointMarker::CPointMarker(CViewArea* area) : CMarker(area)
{
    AddGrip();
    PlaceGrip(0, AreaCentre());
    m_origin = GripPosition(0);
    m_extent = CSize(kPointExtent, kPointExtent);
}

CPointMarker::~CPointMarker()
{
    ReleaseAreaCapture();
    DestroyGrips();
}

void CPointMarker::Draw(CDC* dc, int dx, int dy, BOOL screen)
{
    PaintAllGrips(dc, dx, dy, screen);
}

void CPointMarker::OnLButtonDown(UINT, CPoint)
{
    if (!IsActive())
        return;
    m_dragging = TRUE;
    m_gripDrag = FALSE;
    BeginDrawing();
}

void CPointMarker::OnGripLButtonDown(CMarkerGrip*, UINT, CPoint)
{
    if (!IsActive())
        return;
    m_dragging = TRUE;
    m_gripDrag = TRUE;
    CaptureArea();
}

// The point itself stays put during the drag; just the tool's readout is refreshed.
void CPointMarker::OnMouseMove(UINT flags, CPoint)
{
    if ((flags & MK_LBUTTON) && IsActive())
        UpdateToolReadout();
}

void CPointMarker::OnLButtonUp(UINT, CPoint point)
{
    if (!IsActive())
        return;
    ReleaseAreaCapture();
    m_origin = point;
    PlaceGrip(0, point);
    Show();
    NotifyChanged();
    m_gripDrag = FALSE;
    m_dragging = FALSE;
    UpdateToolReadout();
}

// A release that reaches the grip itself ends the drag without moving the point or telling the
// tool.
void CPointMarker::OnGripLButtonUp(CMarkerGrip*, UINT, CPoint)
{
    if (!IsActive())
        return;
    ReleaseAreaCapture();
    m_gripDrag = FALSE;
    m_dragging = FALSE;
}
