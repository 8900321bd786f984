/*
 * Draws and lays out what surrounds an image area, as free functions that keep no state between
 * calls. SetViewMargins turns a view size into four margins, FrameLayoutOf derives the label gaps
 * from them, and DrawViewFrame takes margins as offsets to draw its lines just outside the area.
 * Output goes to the window (live) or to another context for printing and export; only live
 * drawing fills the face colour or realizes the palette. Pens, brushes and bitmaps are selected
 * out again before they are destroyed, since GDI does not delete an object still in use.
 */
#include "views/ViewDecor.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "platform/Bitmap.h"
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/NumberText.h"
#include "platform/Palette.h"
#include "tools/Tool.h"
#include "views/Dib.h"
#include "views/FaceFill.h"
#include "views/TextLabel.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewArea.h"

#include <algorithm>

CString FormatViewNumber(double value, const CString& unit)
{
    CString text;
    // Below 1000 three digits do, 12.345 giving 12.3; from 1000 on the fourth digit keeps %g from
    // writing 1234 as 1.23e+03.
    text.Format("%.*g%s", value >= 1000.0 ? 4 : 3, value, static_cast<const char*>(unit));
    return text;
}

double ScanInfoNumber(const CDataSet* dataSet, const char* name)
{
    return dataSet ? ParseDoubleC(dataSet->GetGroupInfo("Scan", name)) : 0.0;
}

void ShowBufferUnits(CToolInfoReadout& readout, const CDataBuffer& buffer)
{
    readout.SetXUnit(buffer.GetDimUnit(0));
    readout.SetYUnit(buffer.GetDimUnit(1));
    readout.SetZUnit(buffer.GetDimUnit(2));
    readout.EnableX(TRUE);
    readout.EnableY(TRUE);
    readout.EnableZ(TRUE);
}

void ShowToolPointer(CViewArea* area)
{
    if (!area || !area->GetTool())
        return;
    // The position comes from the cursor itself, not from a mouse message, so it may lie outside
    // the area.
    CPoint pointer;
    GetCursorPos(&pointer);
    area->ScreenToClient(&pointer);
    if (CToolInfoReadout* readout = area->GetToolInfoPanel())
        readout->SetXYZ(area->PixelToXYZ(pointer.x, pointer.y));
    if (CTool* tool = area->GetTool())
        tool->UpdateReadout();
}

void DrawViewFrame(CDC* dc, int x, int y, int left, int top, int bottom, CSize area, CSize client, BOOL live)
{
    // The lines run one pixel outside the area. With x and y 0, left 40, top 50 and an area of 400
    // x 410, x0 is 39, y0 is 460, x1 is 440 and y1 is 49, which leaves image columns 40 to 439 and
    // rows 50 to 459 untouched.
    const int x0 = x + left - 1;
    const int y0 = y + top + area.cy;
    const int x1 = x0 + area.cx + 1;
    const int y1 = y0 - area.cy - 1;
    const int tb = bottom / 5;
    const int tl = left / 5;
    if (live)
        FillFace(dc, CRect(x, y, x + client.cx, y + client.cy));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x0 - tl, y0);
    dc->LineTo(x1 + tl, y0);
    dc->MoveTo(x0 + (area.cx + 1) / 2, y0);
    dc->LineTo(x0 + (area.cx + 1) / 2, y0 + tb);
    dc->MoveTo(x0, y0 + tb);
    dc->LineTo(x0, y1 - tb);
    dc->MoveTo(x0, y0 - (area.cy + 1) / 2);
    dc->LineTo(x0 - tl, y0 - (area.cy + 1) / 2);
    dc->MoveTo(x1, y0 + tb);
    dc->LineTo(x1, y1 - tb);
    dc->MoveTo(x1 + tl, y1);
    dc->LineTo(x0 - tl, y1);
    dc->SelectObject(old);
}

// Spreads the Z range evenly over n entries: for -100 to 26 and 64 entries one entry covers 126 /
// 63 = 2 levels, so v = -50 gives index 25. Needs zmax above zmin and n above 1. The result is not
// limited to the palette here.
int ColorBarIndex(int v, int zmin, int zmax, int n)
{
    return RoundToInt((v - zmin) / (static_cast<double>(zmax - zmin) / (n - 1)));
}

void DrawViewColorBar(CDC* dc, const CRect& bar, CBitmap* pattern, CPalette* palette, UINT length, CByteRange range,
                      BOOL live)
{
    if (!dc || !palette)
        return;
    // In both modes the bar resolves through the view's palette, so exports match the image.
    CPalette* oldPalette = dc->SelectPalette(palette, TRUE);
    if (live)
        dc->RealizePalette();
    {
        CBrush hatch;
        hatch.CreatePatternBrush(pattern);
        const int saved = dc->SaveDC();
        dc->SelectStockObject(BLACK_PEN);
        dc->SelectObject(&hatch);
        dc->SetBkColor(RGB(255, 255, 255));
        dc->Rectangle(bar.left, bar.top, bar.right, bar.bottom);
        dc->RestoreDC(saved);
    }
    const int zmin = range.GetMin();
    const int zmax = range.GetMax();
    const int n = static_cast<int>(length);
    const int height = bar.bottom - bar.top;
    // A bar squeezed to nothing has no rows (and no finite step).
    for (int i = 0; height >= 1 && i <= height; ++i) {
        // Maps the row to a signed level; the cast wraps at 256. A bar 51 high steps by 5: row 0
        // gives 128, which becomes -128, and row 51 gives 383, which becomes 127.
        const int v = static_cast<signed char>(static_cast<int>(i * (255.0 / height)) + 128);
        if (v < zmin || v > zmax)
            continue;
        CPen pen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>(std::clamp(ColorBarIndex(v, zmin, zmax, n), 0, n - 1))));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(bar.left, bar.bottom - i);
        dc->LineTo(bar.right, bar.bottom - i);
        dc->SelectObject(old);
    }
    if (oldPalette)
        dc->SelectPalette(oldPalette, TRUE);
}

void DrawLabelsTo(CDC* dc, CTextLabel* labels, int count, int x, int y)
{
    for (int i = 0; i < count; ++i) {
        CTextLabel& label = labels[i];
        if (!label.GetSafeHwnd())
            continue;
        const CPoint at = label.GetPosition();
        label.Draw(dc, at.x + x, at.y + y, FALSE);
    }
}

void UpdateImageLabels(CTextLabel* labels, const CDataBuffer* buffer, CByteRange range)
{
    enum { kTitle, kXName, kYName, kZSpan, kXMin, kXMax, kYMin, kYMax, kCount };
    if (!buffer) {
        labels[kTitle].SetText("No data");
        for (int i = kXName; i < kCount; ++i)
            labels[i].SetText("");
        return;
    }
    labels[kTitle].SetText(buffer->GetName());
    labels[kXName].SetText(buffer->GetDimName(0));
    labels[kYName].SetText(buffer->GetDimName(1));
    // The factor is 1/254, so the full range of -128 to 127 gives 254 steps and thus the whole
    // dimension range; -64 to 63 gives 126 / 254, about half.
    const double span = buffer->GetDimRange(2) * (range.GetMax() - range.GetMin() - 1) * kViewSampleStep;
    CString spanText;
    spanText.Format("%s: %.*g%s", static_cast<const char*>(buffer->GetDimName(2)), span >= 1000.0 ? 4 : 3, span,
                    static_cast<const char*>(buffer->GetDimUnit(2)));
    labels[kZSpan].SetText(spanText);
    labels[kXMin].SetText(FormatViewNumber(buffer->GetDimMin(0), buffer->GetDimUnit(0)));
    labels[kXMax].SetText(FormatViewNumber(buffer->GetDimMin(0) + buffer->GetDimRange(0), buffer->GetDimUnit(0)));
    labels[kYMin].SetText(FormatViewNumber(buffer->GetDimMin(1), buffer->GetDimUnit(1)));
    labels[kYMax].SetText(FormatViewNumber(buffer->GetDimMin(1) + buffer->GetDimRange(1), buffer->GetDimUnit(1)));
}

void DrawBitmapCopy(CDC* dc, CDC* memory, CBitmap* bitmap, CPalette* palette, int x, int y, int width, int height)
{
    if (!dc || !memory || !bitmap)
        return;
    BITMAP info;
    bitmap->GetBitmap(&info);
    // A copy of its own, so that the export shows the buffer view's palette.
    CBitmap copy;
    // Made compatible with memory, whose selected bitmap sets the colour format; a fresh memory
    // context holds a monochrome bitmap and would give a monochrome copy.
    copy.CreateCompatibleBitmap(memory, info.bmWidth, info.bmHeight);
    CDC copyDC;
    copyDC.CreateCompatibleDC(memory);
    CBitmap* old = copyDC.SelectObject(&copy);
    copyDC.BitBlt(0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // GDI converts a bitmap to device-independent bits only while it is selected into no context,
    // so the copy leaves copyDC before CreateFromBitmap.
    copyDC.SelectObject(old);
    copyDC.DeleteDC();
    CDib dib;
    if (dib.CreateFromBitmap(copy, palette))
        dib.Draw(dc, x, y, width, height, FALSE);
}

SFrameLayout FrameLayoutOf(const short margins[4])
{
    // The order the views keep them in: left, right, top, bottom.
    const int L = margins[0], R = margins[1], T = margins[2], B = margins[3];
    return {L, R, T, B, std::max(2, B / 10), std::max(2, B / 5), std::max(2, L / 5), std::max(2, L / 20)};
}

CSize SetViewMargins(short margins[4], short size, int rightPercent)
{
    // The products are worked out in int, so only the results have to fit a short: size 500 gives
    // left 40, top 50 and bottom 40.
    margins[0] = static_cast<short>(size * 8 / 100);
    margins[1] = static_cast<short>(size * rightPercent / 100);
    margins[2] = static_cast<short>(size * 10 / 100);
    margins[3] = static_cast<short>(size * 8 / 100);
    return CSize(margins[0] + margins[1], margins[2] + margins[3]);
}

BOOL PlaceAreaOutsideFrame(CViewArea* area, int graphMode, int cx, int cy)
{
    if (graphMode == 1)
        return FALSE;
    if (graphMode == 0)
        area->MoveTo(0, 0);
    area->CBaseWnd::SetClientSize(cx, cy);
    return TRUE;
}
