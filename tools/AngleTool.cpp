/*
 * Shows the angle between the marker's two legs in the Tool Info panel. Attach places the marker,
 * UpdateReadout turns its three points into physical vectors and takes the arc cosine of their
 * normalised dot product, and Cancel drops the marker.
 */
#include "tools/AngleTool.h"

#include "core/NumericHelpers.h"
#include "tools/AngleMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

#include <algorithm>
#include <cmath>

CAngleTool::~CAngleTool()
{
    Cancel();
}

BOOL CAngleTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    PlaceMarker(m_marker)->Activate();
    ShowPlaneReadout("Angle:", kDegreeUnit);
    return TRUE;
}

void CAngleTool::Cancel()
{
    DropMarker(m_marker);
}

void CAngleTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel || !IsReadoutValid() || !m_marker)
        return;
    const CVector3 a = FigurePoint(m_marker->GetLeg1Start());
    const CVector3 v = FigurePoint(m_marker->GetVertex());
    const CVector3 b = FigurePoint(m_marker->GetLeg2End());
    bool low = false;
    if (IsOnLineView()) {
        // The step between two diagonal neighbour pixels gives the size of one pixel along x and
        // along the value.
        const CVector3 r = PixelToXYZ(CPoint(1, 1)) - PixelToXYZ(CPoint(0, 0));
        // The zero test comes first to keep the division valid; 0.5 along x against 0.04 along z
        // gives 12.5, above the limit of 10.
        low = std::fabs(r.z) == 0.0 || std::fabs(r.x) / std::fabs(r.z) > kResolutionLimit;
    }
    const CVector3 u = a - v;
    const CVector3 w = b - v;
    const double lu = Length(u);
    const double lw = Length(w);
    // A leg of no length has no direction and would divide by zero below.
    if (lu == 0.0 || lw == 0.0) {
        panel->SetInfo1Text("-");
    } else {
        // Collinear legs round just past +-1, where acos has no value.
        const double cosine = std::clamp(Dot(u, w) / lu / lw, -1.0, 1.0);
        panel->SetInfo1Value(std::acos(cosine) * kDegreesPerRadian);
    }
    if (low) {
        panel->SetInfo2Label("Resolution");
        panel->SetInfo2Text("too low !");
        panel->ShowInfo2();
    } else {
        panel->HideInfo2();
    }
}

BOOL CAngleTool::Compute()
{
    UpdateReadout();
    return TRUE;
}
