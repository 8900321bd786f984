/*
 * Zooms the scan to a square drawn on the image area. Applying the tool runs Compute, which turns
 * the square's size into a new scan range and its centre into a new scan offset, and writes both
 * to the block. The present range, offset and rotation are read from the block first, because
 * pixel distances only gain a physical size through them.
 */
#include "tools/ZoomAreaTool.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/TipScanParams.h"
#include "core/NumericHelpers.h"
#include "platform/MessageBox.h"
#include "tools/RectMarker.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

#include <cmath>

CZoomAreaTool::SScanFrame CZoomAreaTool::ReadScanFrame(CFxBlock* block)
{
    SScanFrame frame;
    CFxValue value = CFxValue::None();
    block->GetValue(value, CTipScanParams::ParamScanRange).GetVector(frame.range);
    block->GetValue(value, CTipScanParams::ParamScanOffset).GetVector(frame.offset);
    block->GetValue(value, CTipScanParams::ParamScanRotation).GetVector(frame.rotation);
    return frame;
}

CVector3 CZoomAreaTool::ScanShift(double dx, double dy, CSize area, const SScanFrame& frame)
{
    CVector3 shift(0, 0, 0);
    // A zero shift skips the division, as 0 / 0 for an area without size would give NaN.
    if (dx != 0.0)
        shift.x = dx / area.cx * frame.range.x;
    if (dy != 0.0)
        shift.y = dy / area.cy * frame.range.y;
    // Into the scan's own axes, turned in its plane.
    const double theta = -frame.rotation.z * kRadiansPerDegree;
    const double x = std::cos(theta) * shift.x + std::sin(theta) * shift.y;
    const double y = std::cos(theta) * shift.y - std::sin(theta) * shift.x;
    // The height change along the tilted plane.
    const double z = std::tan(frame.rotation.x * kRadiansPerDegree) * y + std::tan(frame.rotation.y * kRadiansPerDegree) * x;
    return CVector3(x, y, z);
}

CZoomAreaTool::CZoomAreaTool(CFxBlock* block) : m_block(block) {}

CZoomAreaTool::~CZoomAreaTool()
{
    Cancel();
}

BOOL CZoomAreaTool::Attach(CViewArea* area)
{
    CTool::Attach(area);
    if (!area)
        return TRUE;
    CRectMarker* marker = PlaceMarker(m_marker);
    marker->SetSquare(TRUE);
    marker->Activate();
    ShowSizeReadout();
    return TRUE;
}

void CZoomAreaTool::Cancel()
{
    DropMarker(m_marker);
}

void CZoomAreaTool::UpdateReadout()
{
    CToolInfoReadout* panel = GetToolInfoPanel();
    if (!panel || !m_marker)
        return;
    // One edge is enough for the size, since Attach asks for a square marker.
    panel->SetInfo1Value(PlanarWidth(m_marker->GetRect()));
}

BOOL CZoomAreaTool::Compute()
{
    if (!m_marker || !GetView() || !m_block)
        return FALSE;
    const CSize extent = m_marker->GetExtent();
    const CPoint origin = m_marker->GetOrigin();
    const LONG right = origin.x + extent.cx;
    const LONG bottom = origin.y + extent.cy;
    const CSize size = GetAreaSize();
    // Deletes the marker, so its extent and origin are copied above. A refused zoom therefore
    // loses its marker too.
    Cancel();
    // A square of no extent would zoom the instrument to nothing.
    if (extent.cx < 1 || extent.cy < 1 || size.cx < 1 || size.cy < 1) {
        MessageBeep(kRefusedBeep);
        return FALSE;
    }
    // The cast avoids integer division: 50 of 200 pixels gives 0.25, which cuts a range of 100 to
    // 25.
    const double fx = static_cast<double>(extent.cx) / size.cx;
    const double fy = static_cast<double>(extent.cy) / size.cy;
    const SScanFrame frame = ReadScanFrame(m_block);
    const CVector3 range(frame.range.x * fx, frame.range.y * fy, 0.0);
    // The centre's shift from the area's centre, upward positive, in whole pixels.
    const LONG dx = (origin.x + right) / 2 - size.cx / 2;
    // Pixel rows count downward, hence the minus sign.
    const LONG dy = -((origin.y + bottom) / 2 - size.cy / 2);
    // Works with the old range, the one the displayed pixels are scaled by here, not the reduced
    // one.
    const CVector3 offset = frame.offset + ScanShift(dx, dy, size, frame);
    m_block->SetValue(CTipScanParams::ParamScanRange, CFxValue(range));
    m_block->SetValue(CTipScanParams::ParamScanOffset, CFxValue(offset));
    return TRUE;
}
