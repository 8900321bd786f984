/*
 * Turns the two ends of a line, given in pixels, into the two figures of a Tool Info panel. Attach
 * has to run first: it classifies the view, sets labels and units and keeps the outcome in three
 * flags. Update only reads those flags to choose which parts of the physical difference go to
 * which row, so a change of view kind or units needs a new Attach.
 */
#include "tools/LengthReadout.h"

#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <cmath>

BOOL CLengthReadout::Attach(CViewArea* area, CToolInfoReadout* panel)
{
    m_valid = FALSE;
    m_unitsEqual = FALSE;
    m_lineView = FALSE;
    if (!area || !panel)
        return FALSE;
    area->SetToolInfoUnits();
    const WORD kind = area->GetViewKind();
    if (kind == CViewTypes::kLineView || kind == CViewTypes::kDualLineView) {
        m_valid = TRUE;
        m_lineView = TRUE;
        // The vertical axis of a line view is Z and that of an image is Y, so the two branches
        // compare different units with X.
        m_unitsEqual = panel->GetZUnit() == panel->GetXUnit();
    } else if (kind == CViewTypes::kTopView || kind == CViewTypes::kShadeView) {
        m_valid = TRUE;
        m_unitsEqual = panel->GetYUnit() == panel->GetXUnit();
    }
    if (!m_valid) {
        panel->SetInfo1Label("Length:");
        panel->SetInfo1Unit("");
        panel->SetInfo1Text("undef.");
        panel->ShowInfo1();
        panel->HideInfo2();
    } else {
        panel->SetInfo1Label(m_unitsEqual ? "Length:" : "Width:");
        panel->SetInfo1Unit(panel->GetXUnit());
        panel->SetInfo2Label(m_unitsEqual ? "DeltaZ:" : "Height:");
        panel->SetInfo2Unit(m_unitsEqual || m_lineView ? panel->GetZUnit() : panel->GetYUnit());
        panel->ShowInfo1();
        panel->ShowInfo2();
    }
    panel->ShowReadout();
    return m_valid;
}

double CLengthReadout::Update(CViewArea* area, CToolInfoReadout* panel, CPoint start, CPoint end) const
{
    if (!area || !panel || !m_valid)
        return 0.0;
    CVector3 d = area->PixelToXYZ(end.x, end.y) - area->PixelToXYZ(start.x, start.y);
    double row1 = 0.0;
    double row2 = 0.0;
    if (m_unitsEqual) {
        // Taken before z may be cleared: d = (3, 4, 12) gives row 2 = 12 either way, but row 1 = 5
        // on an image and 13 on a line view.
        row2 = std::fabs(d.z);
        // An image's value is no length.
        if (!m_lineView)
            d.z = 0.0;
        row1 = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    } else if (m_lineView) {
        row1 = std::sqrt(d.x * d.x + d.y * d.y);
        row2 = std::fabs(d.z);
    } else {
        row1 = std::fabs(d.x);
        row2 = std::fabs(d.y);
    }
    panel->SetInfo1Value(row1);
    panel->SetInfo2Value(row2);
    return row1;
}
