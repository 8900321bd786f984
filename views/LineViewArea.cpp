/*
 * Provides the window in which a line view's curves appear, and converts pointer positions in it
 * to physical coordinates. Painting is handed back to the line view, either at once through
 * DrawCurves or later through DrawPutOff when a drawing was owed. The two objects point at each
 * other, so the view is told to forget the area when the window ends.
 */
#include "views/LineViewArea.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "platform/Dc.h"
#include "views/BufferView.h"
#include "views/FaceFill.h"
#include "views/LineView.h"
#include "views/ViewDecor.h"

#include <cmath>

CLineViewArea::CLineViewArea(CLineView* owner) : CViewArea(owner), m_lineView(owner) {}

CLineViewArea::~CLineViewArea() = default;

BOOL CLineViewArea::SupportsTool(int type) const
{
    return type >= 0 && type <= 2;
}

CVector3 CLineViewArea::PixelToXYZ(int x, int y) const
{
    const CDataBuffer* buffer = m_lineView ? m_lineView->GetBuffer() : nullptr;
    if (!buffer)
        return CVector3(0, 0, 0);
    const CSize size = GetClientSize(const_cast<CLineViewArea*>(this));
    const int aw = size.cx;
    const int ah = size.cy;
    const int n = buffer->GetLines();
    // Each of them divides below.
    if (aw <= 0 || ah <= 0 || n <= 0)
        return CVector3(0, 0, 0);
    const int cur = buffer->GetCurLine();
    const CBufferView* owner = m_lineView->GetOwner();
    // The same full range that UpdateLabels falls back on without an owner.
    const CByteRange range = owner ? owner->GetZRange() : CByteRange(-128, 127);
    const double range0 = buffer->GetDimRange(0);
    const double range1 = buffer->GetDimRange(1);
    const double range2 = buffer->GetDimRange(2);
    const double zspan = range2 * (range.GetMax() - range.GetMin()) * kViewSampleStep;
    const double zlow = range2 * (range.GetMin() + 128) * kViewLowStep + buffer->GetDimMin(2);
    // Rows count downwards: y = ah gives zlow, y = 0 gives zlow + zspan, and the middle row lies
    // halfway.
    const double z = (ah - y) * zspan / ah + zlow;
    if (buffer->GetDimName(0).CompareNoCase("X*") == 0) {
        const CDataSet* dataSet = owner ? owner->GetDataSet() : nullptr;
        const double angle = ScanInfoNumber(dataSet, "rotation") * kRadiansPerDegree;
        const double dx = static_cast<double>(x - aw / 2) * range0 / aw;
        const double dy = static_cast<double>(cur - n / 2) * range1 / n;
        // The offset is turned by the rotation, then shifted by the scan offsets. With 90 degrees,
        // cos(a) is 0 and sin(a) is -1, so (2.5, 2.5) becomes (-2.5, 2.5).
        const double a = -angle;
        return CVector3(std::cos(a) * dx + std::sin(a) * dy + ScanInfoNumber(dataSet, "xoffset"),
                        std::cos(a) * dy - std::sin(a) * dx + ScanInfoNumber(dataSet, "yoffset"), z);
    }
    return CVector3(static_cast<double>(x) * range0 / aw + buffer->GetDimMin(0),
                    static_cast<double>(cur) * range1 / n + buffer->GetDimMin(1), z);
}

void CLineViewArea::SetToolInfoUnits()
{
    CToolInfoReadout* readout = GetToolInfoPanel();
    const CDataBuffer* buffer = m_lineView ? m_lineView->GetBuffer() : nullptr;
    // Without a readout or a buffer there are no units to show here, so the base class decides.
    if (!readout || !buffer) {
        CViewArea::SetToolInfoUnits();
        return;
    }
    ShowBufferUnits(*readout, *buffer);
}

void CLineViewArea::Clear()
{
    CClientDC dc(this);
    const CSize size = GetClientSize(this);
    FillFace(&dc, CRect(0, 0, size.cx + 1, size.cy + 1));
}

void CLineViewArea::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_lineView)
        return;
    if (live) {
        const CSize size = GetClientSize(this);
        FillFace(dc, CRect(0, 0, size.cx, size.cy));
    }
    m_lineView->DrawCurves(dc, x, y, live);
    DrawMarkerTo(dc, x, y, live);
}

void CLineViewArea::OnPaint()
{
    CPaintDC dc(this);
    if (m_lineView && m_lineView->GetBuffer())
        m_lineView->DrawCurves(&dc, 0, 0, TRUE);
}

void CLineViewArea::OnDrawOwed()
{
    if (m_lineView)
        m_lineView->DrawPutOff();
}

void CLineViewArea::PostNcDestroy()
{
    // The view drops its pointer before the base call, after which this object may no longer
    // exist; no member is touched from then on.
    if (m_lineView)
        m_lineView->ForgetArea();
    m_lineView = nullptr;
    CViewArea::PostNcDestroy();
}
