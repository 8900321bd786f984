/*
 * Computes roughness figures for the samples under a rectangle and shows them in the Result panel.
 * Attach spreads the marker over the whole area and publishes at once; afterwards each button
 * release publishes again, while UpdateReadout only refreshes width and height. Cancel ends the
 * cut-out tool's part and then empties the Result panel.
 */
#include "tools/AreaRoughnessTool.h"

#include "core/DataBuffer.h"
#include "tools/RectMarker.h"
#include "tools/ResultPanel.h"
#include "tools/Roughness.h"
#include "tools/RoughnessResults.h"
#include "views/BufferView.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CAreaRoughnessTool::~CAreaRoughnessTool()
{
    CAreaRoughnessTool::Cancel();
}

BOOL CAreaRoughnessTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    CToolInfoReadout* panel = GetToolInfoPanel();
    PlaceMarker(m_marker);
    const CSize size = GetAreaSize();
    // Free drags, square with Shift, inside the area.
    m_marker->SetSquare(FALSE);
    m_marker->SetClampToArea(TRUE);
    m_marker->Activate();
    // The rectangle must be in place before Publish, which reads it back from the marker.
    m_marker->SetOrigin(0, 0);
    m_marker->SetExtent(size.cx, size.cy);
    m_marker->Show();
    Publish();
    if (panel) {
        area->SetToolInfoUnits();
        panel->SetInfo1Unit(panel->GetXUnit());
        panel->SetInfo2Unit(panel->GetYUnit());
        panel->SetInfo1Label("Width:");
        panel->SetInfo2Label("Height:");
        panel->ShowInfo1();
        panel->ShowInfo2();
        panel->ShowReadout();
    }
    return TRUE;
}

void CAreaRoughnessTool::Cancel()
{
    CCutOutAreaTool::Cancel();
    if (CResultPanel* results = FindResultPanel()) {
        results->SetView(nullptr);
        results->Reset();
    }
}

void CAreaRoughnessTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel)
        return;
    // Only the size is refreshed here; the statistics wait for the release of the button.
    panel->SetInfo1Value(MarkedWidth());
    panel->SetInfo2Value(MarkedHeight());
}

void CAreaRoughnessTool::OnLButtonUp(UINT, CPoint)
{
    Publish();
}

void CAreaRoughnessTool::Publish()
{
    CViewArea* area = GetView();
    CBufferView* source = GetSourceView();
    CDataBuffer* buffer = source ? source->GetBuffer() : nullptr;
    CLineOperation* lines = source ? source->GetLineOperationObject() : nullptr;
    // Without marker, area, buffer or line operation the Result panel keeps what it shows; only a
    // failed calculation reports an invalid area.
    if (!m_marker || !area || !buffer || !lines)
        return;
    CRect r = m_marker->GetRect();
    // Puts left before right and top before bottom, so s1 comes from the top-left pixel and s2
    // from the bottom-right one.
    r.NormalizeRect();
    const CPoint s1 = area->PixelToSample(r.left, r.top);
    const CPoint s2 = area->PixelToSample(r.right, r.bottom);
    RoughnessStats stats;
    const BOOL ok = CalcAreaRoughness(buffer, lines, CRect(s1.x, s1.y, s2.x, s2.y), TRUE, &stats);
    // The size is that of the marked pixels, lateral only.
    ShowRoughness(FindResultPanel(), source->GetDataSetView(), kAreaRoughnessRows, ok ? &stats : nullptr,
                  MarkedWidth() * MarkedHeight(), buffer->GetDimUnit(0), buffer->GetDimUnit(2));
}

BOOL CAreaRoughnessTool::Compute()
{
    return CutOut(TRUE);
}
