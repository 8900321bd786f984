#include "views/TextLabel.h"

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/SystemMetrics.h"
#include "views/FaceFill.h"

namespace
{
UINT g_nextLabelId = 1;

// Half of v rounded down, also for negative v.
int FloorHalf(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}
} // namespace

CTextLabel::~CTextLabel()
{
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

BOOL CTextLabel::Create(CWnd* parent, int anchor, BOOL vertical, const CString& text, const CString& face)
{
    if (!CBaseWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), parent, g_nextLabelId++))
        return FALSE;
    m_text = text;
    m_face = face;
    m_anchor = anchor;
    m_vertical = vertical;
    m_fontSize = kDefaultFontSize;
    Relayout();
    return TRUE;
}

void CTextLabel::SetText(const CString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Relayout();
}

void CTextLabel::SetFontSize(WORD size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    Relayout();
}

HFONT CTextLabel::MakeFont(BOOL turned) const
{
    const int turn = turned && m_vertical ? kFontEscapementUp : 0;
    return CreateFont(-static_cast<int>(m_fontSize * 0.9), 0, turn, turn, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS,
                      m_face);
}

CPoint CTextLabel::TopLeftFor(int x, int y, int w, int h) const
{
    const int column = m_anchor % 3;
    const int row = m_anchor / 3;
    const int left = column == 0 ? x : column == 1 ? x - w / 2 : x - w;
    const int top = row == 0 ? y : row == 1 ? y - h / 2 : y - h;
    return CPoint(left, top);
}

CPoint CTextLabel::GetAnchorPoint() const
{
    if (!GetSafeHwnd())
        return CPoint(0, 0);
    const CPoint at = GetPosition();
    CRect outer;
    GetWindowRect(&outer);
    const int w = outer.Width();
    const int h = outer.Height();
    const int column = m_anchor % 3;
    const int row = m_anchor / 3;
    // The halves as floors of the doubled sums, as the placement takes them.
    const int x = column == 0 ? at.x : column == 1 ? FloorHalf(w + 2 * at.x) : at.x + w;
    const int y = row == 0 ? at.y : row == 1 ? FloorHalf(h + 2 * at.y) : at.y + h;
    return CPoint(x, y);
}

void CTextLabel::SetAnchorPosition(int x, int y)
{
    if (!GetSafeHwnd() || GetAnchorPoint() == CPoint(x, y))
        return;
    CRect outer;
    GetWindowRect(&outer);
    const CPoint at = TopLeftFor(x, y, outer.Width(), outer.Height());
    MoveTo(at.x, at.y);
}

void CTextLabel::Relayout()
{
    if (!GetSafeHwnd())
        return;
    {
        CClientDC dc(this);
        CFont font;
        font.Attach(MakeFont(FALSE));
        CFont* old = dc.SelectObject(&font);
        m_extent = dc.GetTextExtent(m_text);
        TEXTMETRIC metrics;
        dc.GetTextMetrics(&metrics);
        m_textHeight = metrics.tmHeight;
        m_descent = metrics.tmDescent;
        m_overhang = metrics.tmOverhang;
        dc.SelectObject(old);
        CRect client;
        GetClientRect(&client);
        FillFace(&dc, client);
    }
    const short length = static_cast<short>(m_extent.cx + m_overhang + 5);
    const CPoint anchor = GetAnchorPoint();
    const int w = m_vertical ? m_textHeight : length;
    const int h = m_vertical ? length : m_textHeight;
    const CPoint at = TopLeftFor(anchor.x, anchor.y, w, h);
    MoveWindow(at.x, at.y, w, h, TRUE);
    Invalidate(TRUE);
}

void CTextLabel::Draw(CDC* dc, int x, int y, BOOL fill)
{
    if (!dc)
        return;
    CFont font;
    font.Attach(MakeFont(TRUE));
    CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    if (fill)
        dc->SetBkColor(GetSysColor(COLOR_3DFACE));
    if (m_vertical) {
        CRect client;
        GetClientRect(&client);
        dc->TextOut(x, y + client.Height(), m_text);
    } else {
        dc->TextOut(x, y - (m_descent - 1), m_text);
    }
    dc->SelectObject(old);
}

void CTextLabel::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc, 0, 0, TRUE);
}
