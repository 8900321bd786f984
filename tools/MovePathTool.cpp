#include "tools/MovePathTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/TipScanParams.h"
#include "tools/LineMarker.h"
#include "tools/ZoomAreaTool.h"

CMovePathTool::CMovePathTool(CFxBlock* block) : CArrowPathTool(block, FALSE) {}

BOOL CMovePathTool::Compute()
{
    if (!m_marker || !GetView() || !m_block)
        return FALSE;
    const CSize size = GetAreaSize();
    const CPoint start = m_marker->GetStart();
    const CPoint end = m_marker->GetEnd();
    Cancel();
    // An area of no size gives no scale for the arrow.
    if (size.cx < 1 || size.cy < 1)
        return FALSE;
    const CZoomAreaTool::SScanFrame frame = CZoomAreaTool::ReadScanFrame(m_block);
    const CVector3 shift = CZoomAreaTool::ScanShift(end.x - start.x, start.y - end.y, size, frame);
    // The field moves against the arrow.
    m_block->SetValue(CTipScanParams::ParamScanOffset, CFxValue(frame.offset - shift));
    return TRUE;
}
