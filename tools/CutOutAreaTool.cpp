/*
 * Lets the user mark a rectangle on a view and copies the samples under it into a new document.
 * Attach places and activates the marker, and UpdateReadout reports the width of the marked
 * rectangle. Compute runs CutOut, which clips the rectangle in pixels, converts its corners to
 * samples and hands the copy to a new view. The methods share m_marker, which is null when no
 * marker is placed, so those that measure it test it first.
 */
#include "tools/CutOutAreaTool.h"

#include "platform/MessageBox.h"
#include "tools/CutOut.h"
#include "tools/RectMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CCutOutAreaTool::~CCutOutAreaTool()
{
    CCutOutAreaTool::Cancel();
}

BOOL CCutOutAreaTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    PlaceMarker(m_marker);
    // Free drags; Shift squares them.
    m_marker->SetSquare(FALSE);
    m_marker->Activate();
    ShowSizeReadout();
    return TRUE;
}

void CCutOutAreaTool::Cancel()
{
    DropMarker(m_marker);
}

double CCutOutAreaTool::MarkedWidth() const
{
    return PlanarWidth(m_marker ? m_marker->GetRect() : CRect());
}

double CCutOutAreaTool::MarkedHeight() const
{
    return PlanarHeight(m_marker ? m_marker->GetRect() : CRect());
}

void CCutOutAreaTool::UpdateReadout()
{
    if (CToolInfoReadout* panel = GetToolInfoPanel())
        panel->SetInfo1Value(MarkedWidth());
}

BOOL CCutOutAreaTool::Compute()
{
    return CutOut(FALSE);
}

BOOL CCutOutAreaTool::CutOut(BOOL fitToSource)
{
    CViewArea* area = GetView();
    if (!m_marker || !area) {
        MessageBeep(kRefusedBeep);
        return FALSE;
    }
    const CSize size = GetAreaSize();
    const CPoint origin = m_marker->GetOrigin();
    const CSize extent = m_marker->GetExtent();
    CRect marked(origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy);
    // Put in order before the intersection, which needs left <= right and top <= bottom; an extent
    // with a negative part would break that.
    marked.NormalizeRect();
    CRect inside;
    // Cut to the area: on one 100 pixels wide, a rectangle from 80 to 130 becomes 80 to 100.
    inside.IntersectRect(marked, CRect(0, 0, size.cx, size.cy));
    inside.NormalizeRect();
    const CPoint s1 = area->PixelToSample(inside.left, inside.top);
    const CPoint s2 = area->PixelToSample(inside.right, inside.bottom);
    CRect samples;
    // Too few samples still count as handled, so the result is TRUE and no document is made.
    if (!CutOutSamples(s1, s2, m_marker->IsSquareDrag(), &samples))
        return TRUE;
    CBufferView* source = GetSourceView();
    CDocumentView* view = nullptr;
    CutOutToNewDocument(source, samples, &view);
    ShowCutOut(view, source, fitToSource);
    return TRUE;
}
