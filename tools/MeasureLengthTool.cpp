/*
 * Lets the operator draw a double-headed line on a view and shows the distance between its ends.
 * Attach places the marker, compares the units of the view's two axes and labels the two readout
 * fields; UpdateReadout later turns both ends into XYZ coordinates and fills those fields.
 * m_unitsEqual links the two: it decides what each field means, so labels and values must branch
 * on it alike.
 */
#include "tools/MeasureLengthTool.h"

#include "tools/LineMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

#include <cmath>

CMeasureLengthTool::~CMeasureLengthTool()
{
    Cancel();
}

BOOL CMeasureLengthTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    // Until the view's kind is known the readout counts as invalid, and an UpdateReadout arriving
    // meanwhile writes nothing.
    SetReadoutValid(FALSE);
    m_unitsEqual = FALSE;
    if (!area)
        return TRUE;
    CToolInfoReadout* panel = GetToolInfoPanel();
    CLineMarker* marker = PlaceMarker(m_marker);
    marker->SetEndArrow(TRUE);
    marker->SetStartArrow(TRUE);
    marker->Activate();
    if (!panel)
        return TRUE;
    area->SetToolInfoUnits();
    const CString xUnit = panel->GetXUnit();
    // The unit of the vertical pixel axis: the value's on a line view, Y's on an image.
    CString verticalUnit;
    if (IsOnLineView()) {
        SetReadoutValid(TRUE);
        verticalUnit = panel->GetZUnit();
    } else if (IsOnImageView()) {
        SetReadoutValid(TRUE);
        verticalUnit = panel->GetYUnit();
    }
    // With nm on both axes one slanted length makes sense; with nm across and V upwards the two
    // parts stay separate.
    m_unitsEqual = IsReadoutValid() && verticalUnit == xUnit;
    if (!IsReadoutValid()) {
        ShowUndefined(*panel, "Length:");
        panel->HideInfo2();
    } else if (!m_unitsEqual) {
        panel->SetInfo1Label("Width:");
        panel->SetInfo1Unit(xUnit);
        panel->ShowInfo1();
        panel->SetInfo2Label("Height:");
        panel->SetInfo2Unit(verticalUnit);
        panel->ShowInfo2();
    } else {
        panel->SetInfo1Label("Length:");
        panel->SetInfo1Unit(xUnit);
        panel->ShowInfo1();
        panel->SetInfo2Label("DeltaZ:");
        panel->SetInfo2Unit(panel->GetZUnit());
        panel->ShowInfo2();
    }
    panel->ShowReadout();
    return TRUE;
}

void CMeasureLengthTool::Cancel()
{
    DropMarker(m_marker);
}

void CMeasureLengthTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel || !IsReadoutValid() || !m_marker)
        return;
    // The marker gives its band while dragged, so the readout follows the mouse.
    CVector3 d = PixelToXYZ(m_marker->GetEnd()) - PixelToXYZ(m_marker->GetStart());
    const bool image = IsOnImageView();
    // For d = (3, 4, 12) an image shows length 5 and a line view 13, both with DeltaZ 12; dz is
    // therefore taken before d.z is zeroed.
    if (m_unitsEqual) {
        const double dz = std::fabs(d.z);
        // An image shows the horizontal length; a line view the slanted one in its own units.
        if (image)
            d.z = 0.0;
        panel->SetInfo1Value(Length(d));
        panel->SetInfo2Value(dz);
    } else if (image) {
        panel->SetInfo1Value(std::fabs(d.x));
        panel->SetInfo2Value(std::fabs(d.y));
    } else {
        // The line may run obliquely in x and y, so its width joins both: 3 and 4 give 5.
        panel->SetInfo1Value(std::sqrt(d.x * d.x + d.y * d.y));
        panel->SetInfo2Value(std::fabs(d.z));
    }
}
