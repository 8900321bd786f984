/*
 * Shows the distance between the two lines of a distance marker in the Tool Info panel. Attach
 * places the marker and sets up the readout; UpdateReadout takes the marker's current points,
 * converts them with FigurePoint and computes the distance there, or shows "-" when it cannot.
 */
#include "tools/DistanceTool.h"

#include "tools/DistanceMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

namespace
{
// Left and top inclusive, right and bottom exclusive.
bool Inside(CPoint p, CSize size)
{
    return p.x >= 0 && p.y >= 0 && p.x < size.cx && p.y < size.cy;
}
} // namespace

CDistanceTool::~CDistanceTool()
{
    Cancel();
}

BOOL CDistanceTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    // UpdateReadout does nothing while the readout is not valid.
    SetReadoutValid(FALSE);
    if (!area)
        return TRUE;
    PlaceMarker(m_marker)->Activate();
    ShowPlaneReadout("Distance:", nullptr);
    return TRUE;
}

void CDistanceTool::Cancel()
{
    DropMarker(m_marker);
}

void CDistanceTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel || !IsReadoutValid() || !m_marker)
        return;
    const CSize size = GetAreaSize();
    CPoint s, e, c;
    bool found = false;
    // Line B is the reference whenever its ends and line A's centre lie inside the area.
    const CPoint candidates[2][3] = {
        {m_marker->GetLineAStart(), m_marker->GetLineAEnd(), m_marker->GetLineBCentre()},
        {m_marker->GetLineBStart(), m_marker->GetLineBEnd(), m_marker->GetLineACentre()},
    };
    // There is no early exit, so the second candidate, line B, overwrites the first when both
    // qualify.
    for (const auto& candidate : candidates) {
        if (Inside(candidate[0], size) && Inside(candidate[1], size) && Inside(candidate[2], size)) {
            s = candidate[0];
            e = candidate[1];
            c = candidate[2];
            found = true;
        }
    }
    if (!found) {
        panel->SetInfo1Text("-");
        return;
    }
    const CVector3 start = FigurePoint(s);
    const CVector3 end = FigurePoint(e);
    const CVector3 centre = FigurePoint(c);
    const CVector3 d = end - start;
    const double length = Length(d);
    // A reference line of no length has no direction, and the division below would be by zero.
    if (length == 0.0) {
        panel->SetInfo1Text("-");
        return;
    }
    // The cross product of a unit direction and the vector to the centre is as long as the
    // perpendicular distance. For d = (4, 0, 0) and centre - start = (2, 3, 0), it is (0, 0, 3),
    // so 3 is shown.
    panel->SetInfo1Value(Length(Cross(d / length, centre - start)));
}
