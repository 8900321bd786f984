#include "tools/SpecPathTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/Spectroscopy.h"
#include "tools/LineMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

CSpecPathTool::CSpecPathTool(CFxBlock* block) : m_block(block) {}

CSpecPathTool::~CSpecPathTool()
{
    Cancel();
}

BOOL CSpecPathTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    CLineMarker* marker = PlaceMarker(m_marker);
    marker->SetEndArrow(TRUE);
    marker->Activate();
    // The default line shows at once.
    marker->Show();
    ShowLengthReadout();
    return TRUE;
}

void CSpecPathTool::Cancel()
{
    DropMarker(m_marker);
}

void CSpecPathTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (panel && m_marker)
        panel->SetInfo1Value(PathLength(m_marker->GetStart(), m_marker->GetEnd()));
}

void CSpecPathTool::OnMarkerChanged(CMarker* marker)
{
    CTool::OnMarkerChanged(marker);
    WritePath();
}

BOOL CSpecPathTool::WritePath()
{
    if (!m_marker || !GetView() || !m_block)
        return FALSE;
    m_block->SetValue(CSpectroscopy::ParamSpecPosFrom, CFxValue(PixelToXYZ(m_marker->GetStart())));
    m_block->SetValue(CSpectroscopy::ParamSpecPosTo, CFxValue(PixelToXYZ(m_marker->GetEnd())));
    CFxValue points = CFxValue::None();
    if (m_block->GetValue(points, CSpectroscopy::ParamSpecPoints).GetLong() < 2)
        m_block->SetValue(CSpectroscopy::ParamSpecPoints, CFxValue(kDefaultPathPoints));
    return TRUE;
}
