/*
 * Places a line marker with an end arrow on the attached area and reports the arrow's physical
 * length; derived tools supply the block, and the marker lives from Attach until Cancel.
 */
#include "tools/ArrowPathTool.h"

#include "tools/LineMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CArrowPathTool::CArrowPathTool(CFxBlock* block, BOOL showAtOnce) : m_block(block), m_showAtOnce(showAtOnce) {}

CArrowPathTool::~CArrowPathTool()
{
    Cancel();
}

BOOL CArrowPathTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    CLineMarker* marker = PlaceMarker(m_marker);
    marker->SetEndArrow(TRUE);
    marker->Activate();
    if (m_showAtOnce)
        marker->Show();
    ShowLengthReadout();
    return TRUE;
}

void CArrowPathTool::Cancel()
{
    DropMarker(m_marker);
}

void CArrowPathTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    // Both ends are read from the marker at each call, so nothing about the length is stored here.
    if (panel && m_marker)
        panel->SetInfo1Value(PathLength(m_marker->GetStart(), m_marker->GetEnd()));
}
