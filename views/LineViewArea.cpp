#include "views/LineViewArea.h"

#include "core/DataBuffer.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "views/FaceFill.h"
#include "views/LineView.h"


CLineViewArea::CLineViewArea(CLineView* owner) : CViewArea(owner), m_lineView(owner) {}

CLineViewArea::~CLineViewArea() = default;

BOOL CLineViewArea::SupportsTool(int type) const
{
    return type >= 0 && type <= 2;
}

void CLineViewArea::Clear()
{
    CClientDC dc(this);
    const CSize size = GetClientSize(this);
    FillFace(&dc, CRect(0, 0, size.cx, size.cy));
}

void CLineViewArea::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_lineView)
        return;
    if (live) {
        const CSize size = GetClientSize(this);
        FillFace(dc, CRect(0, 0, size.cx, size.cy));
    }
    if (CDataBuffer* buffer = m_lineView->GetBuffer())
        m_lineView->DrawProfile(dc, buffer->GetCurLine(), x, y, live);
}

void CLineViewArea::OnPaint()
{
    CPaintDC dc(this);
    if (m_lineView && m_lineView->GetBuffer())
        m_lineView->DrawProfile(&dc, m_lineView->GetBuffer()->GetCurLine(), 0, 0, TRUE);
}

void CLineViewArea::PostNcDestroy()
{
    if (m_lineView)
        m_lineView->ForgetArea();
    m_lineView = nullptr;
    CViewArea::PostNcDestroy();
}
