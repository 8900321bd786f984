#include "tools/Tool.h"

BOOL CTool::Attach(CViewArea* area)
{
    m_area = area;
    return TRUE;
}

BOOL CTool::Apply()
{
    m_busy = TRUE;
    const BOOL result = Compute();
    m_busy = FALSE;
    return result;
}

void CTool::OnMarkerChanged(CMarker*) {}

void CTool::OnLButtonUp(UINT, CPoint) {}
