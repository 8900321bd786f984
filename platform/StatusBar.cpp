/*
 * Lays out and paints a row of status panes held in a vector. No rectangle is stored: GetItemRect
 * works it out from the client width and the pane widths, and both OnPaint and SetPaneText use it,
 * so the area invalidated matches the area drawn. SetIndicators creates the panes and comes first,
 * because the methods that take an index ignore or refuse one outside the vector.
 */
#include "platform/StatusBar.h"

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"

namespace
{
// Gaps between panes, and the text's inset in its pane.
constexpr int kGap = 2;
constexpr int kTextInset = 3;
constexpr int kTopMargin = 2;
} // namespace

BOOL CStatusBar::Create(CFrameWnd* frame, DWORD style, UINT id)
{
    // A system colour is passed as a class brush by its number plus 1, so that colour 0 is not
    // taken for a null brush.
    const char* cls = RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    if (!CreateBar(cls, "", WS_CHILD | (style & WS_VISIBLE), style & 0xFFFF, frame, id))
        return FALSE;
    frame->SetStatusBar(this);
    frame->RecalcLayout();
    return TRUE;
}

BOOL CStatusBar::SetIndicators(std::span<const UINT> ids)
{
    if (ids.empty())
        return FALSE;
    // The old panes go with their texts and widths; the new ones need SetPaneInfo to get a width.
    m_panes.clear();
    for (UINT id : ids)
        m_panes.push_back(SPane{id, SBPS_NORMAL, 0, CString()});
    Invalidate();
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    SPane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = width;
    Invalidate();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        // Zeros are also what a fresh ID_SEPARATOR pane holds, so they do not prove a bad index.
        id = style = 0;
        width = 0;
        return;
    }
    const SPane& pane = m_panes[static_cast<size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    SPane& pane = m_panes[static_cast<size_t>(index)];
    const CString value = text ? text : "";
    if (pane.text == value)
        return TRUE;
    pane.text = value;
    CRect r;
    // The layout does not depend on texts, so redrawing this one pane is enough.
    GetItemRect(index, &r);
    InvalidateRect(&r);
    if (update)
        UpdateWindow();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    }
    return -1;
}

void CStatusBar::GetItemRect(int index, CRect* rect) const
{
    if (!rect)
        return;
    *rect = CRect();
    if (index < 0 || index >= GetCount())
        return;
    CRect client;
    GetClientRect(&client);
    int fixed = 0;
    for (const SPane& pane : m_panes) {
        if (!(pane.style & SBPS_STRETCH))
            fixed += pane.width + 2 * kTextInset + kGap;
    }
    // With a client 300 wide, a stretching pane 0 and panes of 40 and 50, fixed is 48 + 58 = 106.
    // Pane 0 gets 300 - 106 - 2 - 2 = 190 and spans 2 to 192; the others span 194 to 240 and 242
    // to 298.
    int x = kGap;
    for (int i = 0; i < GetCount(); ++i) {
        const SPane& pane = m_panes[static_cast<size_t>(i)];
        int width = pane.width + 2 * kTextInset;
        // On a bar too narrow for the fixed panes the width stops at 0, and OnPaint skips the
        // empty rectangle.
        if (pane.style & SBPS_STRETCH)
            width = std::max(0, client.Width() - fixed - kGap - x);
        if (i == index) {
            *rect = CRect(x, kTopMargin, x + width, client.bottom);
            return;
        }
        x += width + kGap;
    }
}

CSize CStatusBar::CalcFixedLayout(BOOL)
{
    return CSize(32767, kHeight);
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    CFont font;
    font.CreateStockObject(DEFAULT_GUI_FONT);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < GetCount(); ++i) {
        const SPane& pane = m_panes[static_cast<size_t>(i)];
        CRect r;
        GetItemRect(i, &r);
        if (r.IsRectEmpty())
            continue;
        if (!(pane.style & SBPS_NOBORDERS))
            dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        // Clip regions only shrink by intersection, so each pane's clip is undone before the next
        // pane; otherwise later texts would vanish.
        dc.SaveDC();
        dc.IntersectClipRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        const CSize extent = dc.GetTextExtent(pane.text);
        dc.TextOut(r.left + kTextInset, r.top + (r.Height() - extent.cy) / 2, pane.text);
        dc.RestoreDC(-1);
    }
    // The local font is destroyed before dc, so it must not still be selected then.
    dc.SelectObject(old);
}
