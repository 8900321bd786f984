#include "views/PaletteBar.h"

#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "views/ColorPalette.h"

#include <vector>

CPaletteBar::CPaletteBar()
{
    LOGPALETTE record;
    record.palNumEntries = 1;
    m_palette.CreatePalette(&record);
}

CPaletteBar::~CPaletteBar() = default;

void CPaletteBar::SetPalette(const CColorPalette& palette)
{
    CopyEntries(*palette.GetPalette());
}

void CPaletteBar::SetPalette(const CPalette& palette)
{
    CopyEntries(palette);
}

void CPaletteBar::CopyEntries(const CPalette& palette)
{
    const UINT count = palette.GetEntryCount();
    if (count > 0 && m_palette.ResizePalette(count)) {
        std::vector<PALETTEENTRY> entries(count);
        palette.GetPaletteEntries(0, count, entries.data());
        m_palette.SetPaletteEntries(0, count, entries.data());
    }
    SetSelection(m_selection);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CPaletteBar::SetSelection(WORD index)
{
    const UINT length = GetLength();
    m_selection = length == 0 ? 0 : static_cast<WORD>(index < length ? index : length - 1);
    m_callback.Call(this);
}

UINT CPaletteBar::ColumnEntry(int x, int width, UINT length)
{
    if (width <= 0)
        return 0;
    return static_cast<UINT>(static_cast<double>(x) * length / width + 0.5);
}

UINT CPaletteBar::PickedEntry(int x, int width, UINT length)
{
    if (width <= 0 || x < 0)
        return 0;
    return static_cast<UINT>(static_cast<double>(length) * x / width);
}

void CPaletteBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CPalette* oldPalette = dc.SelectPalette(&m_palette, TRUE);
    dc.RealizePalette();
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    const UINT length = GetLength();
    for (int x = 0; x < client.Width(); ++x) {
        const UINT entry = ColumnEntry(x, client.Width(), length);
        CPen pen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>(entry > 0xFFFF ? 0xFFFF : entry)));
        CPen* oldPen = dc.SelectObject(&pen);
        dc.MoveTo(x, client.top);
        dc.LineTo(x, client.bottom);
        dc.SelectObject(oldPen);
    }
    if (oldBrush)
        dc.SelectObject(oldBrush->GetSafeHandle());
    dc.SelectPalette(oldPalette, TRUE);
}

void CPaletteBar::OnLButtonUp(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    const UINT picked = PickedEntry(point.x, client.Width(), GetLength());
    SetSelection(static_cast<WORD>(picked > 0xFFFF ? 0xFFFF : picked));
    CStatic::OnLButtonUp(flags, point);
}

BOOL CPaletteBar::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT && m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return CStatic::OnSetCursor(wnd, hitTest, message);
}
