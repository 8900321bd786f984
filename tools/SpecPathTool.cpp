#include "tools/SpecPathTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/Spectroscopy.h"
#include "tools/LineMarker.h"

CSpecPathTool::CSpecPathTool(CFxBlock* block) : CArrowPathTool(block, TRUE) {}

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
