/*
 * Turns the two ends of the drawn arrow into the start and end position of a spectroscopy path,
 * written to the block's parameters on each marker change and again when the tool is applied.
 */
#include "tools/SpecPathTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/SpectroscopyParams.h"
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
    m_block->SetValue(CSpectroscopyParams::ParamSpecPosFrom, CFxValue(PixelToXYZ(m_marker->GetStart())));
    m_block->SetValue(CSpectroscopyParams::ParamSpecPosTo, CFxValue(PixelToXYZ(m_marker->GetEnd())));
    CFxValue points = CFxValue::None();
    // A stored count of 1 becomes 4, while a count of 2 or more is kept.
    if (m_block->GetValue(points, CSpectroscopyParams::ParamSpecPoints).GetLong() < 2)
        m_block->SetValue(CSpectroscopyParams::ParamSpecPoints, CFxValue(kDefaultPathPoints));
    return TRUE;
}
