#include "views/MouseNotifyWnd.h"

#include "platform/Dc.h"
#include "platform/GdiObject.h"

namespace
{
UINT g_nextNotifyId = 1;
} // namespace

CMouseNotifyWnd::CMouseNotifyWnd(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
    : CBaseWnd(classStyle, cursor, background, icon)
{
}

CMouseNotifyWnd::~CMouseNotifyWnd()
{
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

BOOL CMouseNotifyWnd::Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                             CWnd* parent)
{
    return CBaseWnd::Create(className, windowName, style, rect, parent, g_nextNotifyId++);
}

void CMouseNotifyWnd::Report(const CMouseNotifyCallback& slot, UINT flags, CPoint point)
{
    m_last.flags = flags;
    m_last.point = point;
    SMouseNotify notice = m_last;
    slot.Call(&notice);
}

void CMouseNotifyWnd::OnMouseMove(UINT flags, CPoint point)
{
    Report(m_move, flags, point);
    Default();
}

void CMouseNotifyWnd::OnLButtonDown(UINT flags, CPoint point)
{
    Report(m_leftDown, flags, point);
    Default();
}

void CMouseNotifyWnd::OnLButtonUp(UINT flags, CPoint point)
{
    Report(m_leftUp, flags, point);
    Default();
}

void CMouseNotifyWnd::OnRButtonDown(UINT flags, CPoint point)
{
    Report(m_rightDown, flags, point);
    Default();
}

void CMouseNotifyWnd::OnRButtonUp(UINT flags, CPoint point)
{
    Report(m_rightUp, flags, point);
    Default();
}

void CMouseNotifyWnd::OnChar(UINT ch, UINT repeat, UINT flags)
{
    m_lastChar = SCharNotify{ch, repeat, flags};
    SCharNotify notice = m_lastChar;
    m_char.Call(&notice);
    Default();
}

// CPosMarkerWnd

CPosMarkerWnd::~CPosMarkerWnd() = default;

BOOL CPosMarkerWnd::Create(CWnd* parent)
{
    return CMouseNotifyWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), parent);
}

void CPosMarkerWnd::OnSize(UINT type, int cx, int cy)
{
    m_outline[0] = CPoint(0, cy / 2);
    m_outline[1] = CPoint(cx - 1, 0);
    m_outline[2] = CPoint(cx - 1, cy - 1);
    m_outline[3] = CPoint(0, cy / 2);
    CMouseNotifyWnd::OnSize(type, cx, cy);
}

void CPosMarkerWnd::FillOutline(CDC* dc, const CPoint* outline)
{
    const int saved = dc->SaveDC();
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(BLACK_BRUSH);
    dc->Polygon(outline, 4);
    dc->RestoreDC(saved);
}

void CPosMarkerWnd::Draw(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    if (live) {
        FillOutline(dc, m_outline);
        return;
    }
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();
    // Floor of the doubled sum, so that the tip sits as in the window's own outline.
    const int half = (2 * y + cy) >= 0 ? (2 * y + cy) / 2 : -((-(2 * y + cy) + 1) / 2);
    const CPoint outline[4] = {CPoint(x, half), CPoint(x + cx - 1, y), CPoint(x + cx - 1, y + cy - 1), CPoint(x, half)};
    FillOutline(dc, outline);
}

void CPosMarkerWnd::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc, 0, 0, TRUE);
}
