/*
 * Lets a point marker on the image area set the position of a single spectrum, written to the
 * block's parameters on each marker change and again when the tool is applied.
 */
#include "tools/SpecPointTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/SpectroscopyParams.h"
#include "tools/PointMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CSpecPointTool::CSpecPointTool(CFxBlock* block) : m_block(block) {}

CSpecPointTool::~CSpecPointTool()
{
    Cancel();
}

BOOL CSpecPointTool::Attach(CViewArea* area)
{
    // Comes first because PlaceMarker and GetToolInfoPanel both work on the area stored by the
    // base.
    CTool::Attach(area);
    if (!area)
        return TRUE;
    CToolInfoReadout* panel = GetToolInfoPanel();
    PlaceMarker(m_marker)->Activate();
    if (panel) {
        area->SetToolInfoUnits();
        // Only the pointer's position shows.
        panel->HideInfo1();
        panel->HideInfo2();
        panel->ShowReadout();
    }
    return TRUE;
}

void CSpecPointTool::Cancel()
{
    DropMarker(m_marker);
}

void CSpecPointTool::OnMarkerChanged(CMarker* marker)
{
    // This class does not mark its readout valid, so the base call returns before it copies
    // anything into the data set.
    CTool::OnMarkerChanged(marker);
    WritePoint();
}

BOOL CSpecPointTool::WritePoint()
{
    if (!m_marker || !GetView() || !m_block)
        return FALSE;
    const CFxValue point(PixelToXYZ(m_marker->GetOrigin()));
    // A single point is a path of count 1 whose start and end are the same position.
    m_block->SetValue(CSpectroscopyParams::ParamSpecPoints, CFxValue(1L));
    m_block->SetValue(CSpectroscopyParams::ParamSpecPosFrom, point);
    m_block->SetValue(CSpectroscopyParams::ParamSpecPosTo, point);
    return TRUE;
}
