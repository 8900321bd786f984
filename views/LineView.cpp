#include "views/LineView.h"

#include "core/DataBuffer.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "views/BufferView.h"
#include "views/FaceFill.h"
#include "views/LineOperation.h"
#include "views/LineViewArea.h"

#include <algorithm>

namespace
{
enum { kLeft, kRight, kTop, kBottom };

constexpr COLORREF kZeroLineGrey = RGB(128, 128, 128);
constexpr COLORREF kClippedRed = RGB(255, 0, 0);
} // namespace

CLineView::CLineView(CBufferView* owner) : CDataView(owner)
{
    GetMarginSize(256);
    if (!GetSafeHwnd())
        return;
    m_buffer = owner->GetBuffer();
    m_lineOp = owner->GetLineOperationObject();
    m_area = new CLineViewArea(this);
    if (!m_area->GetSafeHwnd()) {
        m_area->SetAutoDelete(FALSE);
        delete m_area;
        m_area = nullptr;
    }
    SetClientSize(256, 256);
    RedrawFrame();
    if (m_buffer)
        m_buffer->AddListener(CEventListener(this, &CLineView::OnBufferEvent));
    owner->AddListener(CEventListener(this, &CLineView::OnBufferViewEvent));
}

CLineView::~CLineView() = default;

void CLineView::OnDestroyed()
{
    if (m_buffer)
        m_buffer->RemoveListener(CEventListener(this, &CLineView::OnBufferEvent));
    m_buffer = nullptr;
    if (CBufferView* owner = GetOwner())
        owner->RemoveListener(CEventListener(this, &CLineView::OnBufferViewEvent));
    if (m_area && m_area->GetSafeHwnd())
        m_area->DestroyWindow();
}

CSize CLineView::GetMarginSize(short size)
{
    m_margins[kLeft] = static_cast<short>(size * 8 / 100);
    m_margins[kTop] = static_cast<short>(size * 10 / 100);
    m_margins[kRight] = static_cast<short>(size * 4 / 100);
    m_margins[kBottom] = static_cast<short>(size * 8 / 100);
    return CSize(m_margins[kLeft] + m_margins[kRight], m_margins[kTop] + m_margins[kBottom]);
}

CViewArea* CLineView::GetArea()
{
    return m_area;
}

void CLineView::Draw(CDC* dc, int x, int y, BOOL live)
{
    DrawFrame(dc, x, y, live);
    if (m_buffer && !live && m_area) {
        const CPoint at = m_area->GetPosition();
        m_area->DrawTo(dc, at.x + x, at.y + y, FALSE);
    }
}

void CLineView::DrawFrame(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area || !GetOwner() || GetOwner()->GetGraphMode() == 0)
        return;
    const int left = m_margins[kLeft];
    const int top = m_margins[kTop];
    const int bottom = m_margins[kBottom];
    const CSize area = GetWindowSize(m_area);
    const int aw = area.cx;
    const int ah = area.cy;
    const int x0 = x + left - 1;
    const int y0 = y + top + ah;
    const int x1 = x0 + aw + 1;
    const int y1 = y0 - ah - 1;
    const int tb = bottom / 5;
    const int tl = left / 5;
    if (live) {
        const CSize client = GetClientSize(this);
        FillFace(dc, CRect(x, y, x + client.cx, y + client.cy));
    }
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&black);
    dc->MoveTo(x0 - tl, y0);
    dc->LineTo(x1 + tl, y0);
    dc->MoveTo(x0 + (aw + 1) / 2, y0);
    dc->LineTo(x0 + (aw + 1) / 2, y0 + tb);
    dc->MoveTo(x0, y0 + tb);
    dc->LineTo(x0, y1 - tb);
    dc->MoveTo(x0, y0 - (ah + 1) / 2);
    dc->LineTo(x0 - tl, y0 - (ah + 1) / 2);
    dc->MoveTo(x1, y0 + tb);
    dc->LineTo(x1, y1 - tb);
    dc->MoveTo(x1 + tl, y1);
    dc->LineTo(x0 - tl, y1);
    dc->SelectObject(old);
}

void CLineView::DrawProfile(CDC* dc, WORD line, int x, int y, BOOL live)
{
    if (!dc || !m_buffer || !m_lineOp || !m_area || !GetOwner())
        return;
    const CSize area = GetClientSize(m_area);
    const int aw = area.cx;
    const int ah = area.cy;
    const int points = m_buffer->GetPoints();
    const CByteRange range = GetOwner()->GetZRange();
    const int zmin = range.GetMin();
    const int zmax = range.GetMax();
    const int zlo = zmin + 1;
    const int bottom = y + ah - 2;
    // The buffer view never keeps a range of one value, so zmax > zmin.
    const double scale = static_cast<double>(ah - 2) / (zmax - zmin);
    const double step = points < 2 ? 1.0 : static_cast<double>(aw) / (points - 1);

    if (live)
        m_area->Clear();
    const signed char* row = m_lineOp->Apply(line);
    if (!row)
        return;

    if (zlo <= 0 && 0 <= zmax) {
        CPen dotted(PS_DOT, 0, kZeroLineGrey);
        CPen* old = dc->SelectObject(&dotted);
        const COLORREF oldBack = dc->SetBkColor(GetSysColor(COLOR_3DFACE));
        const int y0 = bottom + static_cast<int>(zlo * scale);
        dc->MoveTo(x, y0);
        dc->LineTo(x + aw, y0);
        dc->SetBkColor(oldBack);
        dc->SelectObject(old);
    }

    auto inside = [&](int i) {
        const int s = row[i];
        return zlo < s && s < zmax;
    };
    auto pointAt = [&](int i) {
        const int s = row[i];
        int py = bottom;
        if (zlo < s && s < zmax)
            py = bottom - static_cast<int>((s - zlo) * scale);
        else if (s >= zmax)
            py = bottom - static_cast<int>((zmax - zlo) * scale);
        return CPoint(static_cast<short>(x + static_cast<int>(i * step)), static_cast<short>(py));
    };

    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* original = dc->SelectObject(&black);
    dc->MoveTo(pointAt(0));
    for (int i = 1; i < points; ++i) {
        CPen segment(PS_SOLID, 1, inside(i - 1) && inside(i) ? RGB(0, 0, 0) : kClippedRed);
        dc->SelectObject(&segment);
        dc->LineTo(pointAt(i));
        dc->SelectObject(&black);
    }
    dc->SelectObject(original);
}

void CLineView::OnSize(UINT type, int cx, int cy)
{
    CDataView::OnSize(type, cx, cy);
    if (!m_area || !GetOwner())
        return;
    const int mode = GetOwner()->GetGraphMode();
    if (mode == 0) {
        m_area->MoveTo(0, 0);
        m_area->Resize(cx, cy);
    } else if (mode == 1) {
        m_area->MoveTo(m_margins[kLeft], m_margins[kTop]);
        m_area->Resize(cx - m_margins[kLeft] - m_margins[kRight], cy - m_margins[kTop] - m_margins[kBottom]);
    } else {
        m_area->Resize(cx, cy);
    }
}

void CLineView::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc, 0, 0, TRUE);
    if (m_area)
        m_area->Invalidate(TRUE);
}

BOOL CLineView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CLineView::DrawCurrentLine()
{
    if (!m_area || !m_buffer)
        return;
    if (!m_buffer->HasData()) {
        m_area->Clear();
        return;
    }
    CClientDC dc(m_area);
    DrawProfile(&dc, m_buffer->GetCurLine(), 0, 0, TRUE);
}

void CLineView::RedrawFrame()
{
    CClientDC dc(this);
    DrawFrame(&dc, 0, 0, TRUE);
}

void CLineView::OnBufferEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        m_buffer = nullptr;
        break;
    case CDataBuffer::kLineChanged:
        if (m_buffer && m_buffer->HasData())
            DrawCurrentLine();
        break;
    case CDataBuffer::kDataChanged:
        DrawCurrentLine();
        break;
    default:
        break;
    }
}

void CLineView::OnBufferViewEvent(CEventInfo* info)
{
    CBufferView* owner = GetOwner();
    switch (info->GetId()) {
    case CBufferView::kBufferSelected:
        if (m_buffer)
            m_buffer->RemoveListener(CEventListener(this, &CLineView::OnBufferEvent));
        m_buffer = owner->GetBuffer();
        RedrawFrame();
        if (m_buffer) {
            m_buffer->AddListener(CEventListener(this, &CLineView::OnBufferEvent));
            DrawCurrentLine();
        }
        break;
    case CBufferView::kLineOpChanged:
        m_lineOp = owner->GetLineOperationObject();
        DrawCurrentLine();
        break;
    case CBufferView::kZRangeChanged:
        RedrawFrame();
        DrawCurrentLine();
        break;
    case CBufferView::kGraphModeChanged:
        RedrawFrame();
        break;
    case CBufferView::kDestroying:
        if (m_buffer)
            m_buffer->RemoveListener(CEventListener(this, &CLineView::OnBufferEvent));
        m_buffer = nullptr;
        RedrawFrame();
        break;
    default:
        break;
    }
}
