#include "tools/Marker.h"

#include "views/ViewArea.h"

CMarker::CMarker(CViewArea* area) : m_area(area), m_tool(area ? area->GetTool() : nullptr) {}

void CMarker::Activate()
{
    if (!m_active)
        m_dragging = FALSE;
    m_active = TRUE;
}

void CMarker::OnLButtonDown(UINT, CPoint) {}

void CMarker::OnLButtonUp(UINT, CPoint) {}

void CMarker::OnRButtonDown(UINT, CPoint) {}

void CMarker::OnMouseMove(UINT, CPoint) {}

void CMarker::Redraw(CDC* dc)
{
    if (m_visible)
        Draw(dc, 0, 0, TRUE);
}

void CMarker::Draw(CDC*, int, int, BOOL) {}
