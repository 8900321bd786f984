#include "views/TopView.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Cursor.h"
#include "platform/GdiObject.h"
#include "platform/Palette.h"
#include "platform/SystemMetrics.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/FaceFill.h"
#include "core/NumericHelpers.h"
#include "platform/NumberText.h"
#include "tools/Tool.h"
#include "views/Dib.h"
#include "views/LineOperation.h"
#include "views/ToolInfoReadout.h"
#include "views/ViewDecor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The order must match the label indexes, since OnSize positions the labels by index. The anchor
// names the point of the text that sits on the position given there: the X maximum is anchored top
// right, so its text ends at the area's right edge.
const std::array<CImageView::SLabelSpec, CImageView::kLabelCount> kLabelSpecs = {{
    {CTextLabel::kBottomCentre, FALSE}, // title
    {CTextLabel::kTopCentre, FALSE},    // X-axis name
    {CTextLabel::kMiddleRight, TRUE},   // Y-axis name
    {CTextLabel::kMiddleLeft, TRUE},    // Z span
    {CTextLabel::kTopLeft, FALSE},      // X minimum
    {CTextLabel::kTopRight, FALSE},     // X maximum
    {CTextLabel::kBottomRight, TRUE},   // Y minimum
    {CTextLabel::kTopRight, TRUE},      // Y maximum
}};

// (point index, line index) of an area pixel; zeros for an empty area.
CPoint ImagePixelToSample(const CDataBuffer& buffer, CSize area, int x, int y)
{
    if (area.cx <= 0 || area.cy <= 0)
        return CPoint(0, 0);
    // Widened to 64 bits so that the product cannot overflow before the division.
    const long long point = static_cast<long long>(buffer.GetPoints()) * x / area.cx;
    const long long line = static_cast<long long>(buffer.GetLines()) * (area.cy - y) / area.cy;
    return CPoint(static_cast<short>(point), static_cast<short>(line));
}

// Returns x and y in the buffer's units and z from the sample under the pixel. z stays 0 when
// there is no line operation, the pixel lies outside the area or the line operation returns no
// row.
CVector3 ImagePixelToXYZ(CDataBuffer& buffer, CLineOperation* lineOp, const CDataSet* dataSet, CSize area, int x, int y)
{
    const int aw = area.cx;
    const int ah = area.cy;
    if (aw <= 0 || ah <= 0)
        return CVector3(0, 0, 0);
    const double range0 = buffer.GetDimRange(0);
    const double range1 = buffer.GetDimRange(1);
    double z = 0.0;
    const double u = static_cast<double>(x) / aw;
    const double v = static_cast<double>(ah - y) / ah;
    if (lineOp && u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) {
        const int line = static_cast<int>(buffer.GetLines() * v);
        const int point = static_cast<int>(buffer.GetPoints() * u);
        // The edges u = 1 and v = 1 pass the test above but give an index one past the end. So y =
        // 0, where v is 1, leaves z at 0.
        if (line < buffer.GetLines() && point < buffer.GetPoints()) {
            // Adding 128 moves the signed sample from -128..127 to 0..255, so that the lowest
            // sample gives exactly the minimum of dimension 2.
            if (const signed char* row = lineOp->Apply(static_cast<WORD>(line)))
                z = (row[point] + 128) * buffer.GetDimRange(2) * kViewSampleStep + buffer.GetDimMin(2);
        }
    }
    if (buffer.GetDimName(0) == "X*") {
        // Relative to the scan centre, turned back by the scan's rotation.
        const double angle = ScanInfoNumber(dataSet, "rotation") * kRadiansPerDegree;
        const double dx = static_cast<double>(x - aw / 2) * range0 / aw;
        const double dy = static_cast<double>(ah / 2 - y) * range1 / ah;
        // The negated angle turns the offset from the centre into the scan's axes. With a rotation
        // of 90 the cosine is 0 and the sine -1, so a pixel at dx = 1, dy = 0 becomes x = 0, y = 1
        // before the offsets are added.
        const double a = -angle;
        return CVector3(std::cos(a) * dx + std::sin(a) * dy + ScanInfoNumber(dataSet, "xoffset"),
                        std::cos(a) * dy - std::sin(a) * dx + ScanInfoNumber(dataSet, "yoffset"), z);
    }
    // Other buffers are measured from the lower left corner, where both coordinates equal the
    // dimension's minimum.
    return CVector3(static_cast<double>(x) * range0 / aw + buffer.GetDimMin(0),
                    static_cast<double>(ah - y) * range1 / ah + buffer.GetDimMin(1), z);
}

} // namespace

// CTopViewArea

CTopViewArea::CTopViewArea(CTopView* owner) : CViewArea(owner), m_view(owner) {}

CTopViewArea::~CTopViewArea() = default;

BOOL CTopViewArea::SupportsTool(int type) const
{
    return type >= 0 && type < 12;
}

// Gives (0, 0) without a buffer or a line operation, which a caller cannot tell from the real
// first sample.
CPoint CTopViewArea::PixelToSample(int x, int y) const
{
    const CSize size = GetClientSize(const_cast<CTopViewArea*>(this));
    const CDataBuffer* buffer = m_view ? m_view->GetBuffer() : nullptr;
    if (!buffer || !m_view->GetLineOperation())
        return CPoint(0, 0);
    return ImagePixelToSample(*buffer, size, x, y);
}

CVector3 CTopViewArea::PixelToXYZ(int x, int y) const
{
    CDataBuffer* buffer = m_view ? m_view->GetBuffer() : nullptr;
    if (!buffer)
        return CVector3(0, 0, 0);
    const CSize size = GetClientSize(const_cast<CTopViewArea*>(this));
    const CBufferView* owner = m_view->GetOwner();
    return ImagePixelToXYZ(*buffer, m_view->GetLineOperation(), owner ? owner->GetDataSet() : nullptr, size, x, y);
}

void CTopViewArea::SetToolInfoUnits()
{
    CToolInfoReadout* readout = GetToolInfoPanel();
    CDataBuffer* buffer = m_view ? m_view->GetBuffer() : nullptr;
    // Without a panel or a buffer the base class decides about the units.
    if (!readout || !buffer) {
        CViewArea::SetToolInfoUnits();
        return;
    }
    ShowBufferUnits(*readout, *buffer);
}

void CTopViewArea::DrawTo(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !CImageView::RenderBeforeFirstPaint(this, m_view))
        return;
    CDataBuffer* buffer = m_view->GetBuffer();
    if (buffer && m_view->m_hasSurface) {
        const CSize size = GetClientSize(this);
        BITMAP info;
        // The source rectangle is the bitmap's own size, so the picture fills the area whatever
        // the two sizes are.
        m_view->m_offscreen.GetBitmap(&info);
        if (live) {
            // The device context belongs to the caller, so its stretch mode is put back after the
            // copy.
            const int mode = dc->SetStretchBltMode(COLORONCOLOR);
            dc->StretchBlt(x, y, size.cx, size.cy, &m_view->m_memDC, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
            dc->SetStretchBltMode(mode);
        } else {
            // A copy that is not live goes through DrawBitmapCopy with the view's palette, or with
            // none when the view has no palette.
            CPalette* palette = m_view->GetPalette() ? m_view->GetPalette()->GetPalette() : nullptr;
            DrawBitmapCopy(dc, &m_view->m_memDC, &m_view->m_offscreen, palette, x, y, size.cx, size.cy);
        }
    }
    DrawMarkerTo(dc, x, y, live);
}

void CTopViewArea::Clear()
{
    // A hidden area without a marker does not draw now: it notes the debt in m_faceOwed, and
    // OnDrawOwed fills the face later. With a marker it draws at once, even while hidden.
    if (!IsWindowVisible() && !GetMarker()) {
        m_faceOwed = TRUE;
        OweDrawing();
        return;
    }
    CClientDC dc(this);
    FillArea(&dc);
    DrawMarkerTo(&dc, 0, 0, TRUE);
}

void CTopViewArea::FillArea(CDC* dc)
{
    const CSize size = GetClientSize(this);
    FillFace(dc, CRect(0, 0, size.cx, size.cy));
}

void CTopViewArea::OnDrawOwed()
{
    // Other drawing may be owed than the face, so nothing is filled unless Clear has set the flag.
    if (!m_faceOwed)
        return;
    m_faceOwed = FALSE;
    CClientDC dc(this);
    FillArea(&dc);
}

void CTopViewArea::ShowPointer(CPoint screen)
{
    // Coordinates are reported just while a tool is attached.
    if (!GetTool())
        return;
    ScreenToClient(&screen);
    if (CToolInfoReadout* readout = GetToolInfoPanel())
        readout->SetXYZ(PixelToXYZ(screen.x, screen.y));
}

void CTopViewArea::OnPaint()
{
    // Made before the early return below, because constructing it validates the update region;
    // without that, Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    // The first paint renders; its progress paints the area from inside this one.
    if (!CImageView::RenderBeforeFirstPaint(this, m_view))
        return;
    if (m_view->GetBuffer() && m_view->m_hasSurface) {
        const CSize size = GetClientSize(this);
        BITMAP info;
        m_view->m_offscreen.GetBitmap(&info);
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchBlt(0, 0, size.cx, size.cy, &m_view->m_memDC, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    }
    const DWORD pos = GetMessagePos();
    // GetMessagePos packs screen coordinates into two words. The cast to SHORT keeps the sign,
    // which is needed on monitors left of or above the primary one: 0xFFF6 becomes -10, not 65526.
    ShowPointer(CPoint(static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))));
    DrawMarker(&dc);
}

void CTopViewArea::OnSize(UINT type, int cx, int cy)
{
    // A render under way draws bands of the old size: it starts again.
    if (m_view)
        ++m_view->m_generation;
    CViewArea::OnSize(type, cx, cy);
}

void CTopViewArea::PostNcDestroy()
{
    // The view drops its pointer to the area first. m_view is then cleared before the base class
    // runs, so that neither side can reach the other through a stale pointer.
    if (m_view)
        m_view->ForgetArea();
    m_view = nullptr;
    CViewArea::PostNcDestroy();
}

// CTopView

CTopView::CTopView(CBufferView* owner) : CTopView(owner, kDeferInit)
{
    Init();
}

// Leaves Init to the caller. Until Init has run, the view has no labels, line marker or area.
CTopView::CTopView(CBufferView* owner, SDeferInit) : CImageView(owner)
{
    // The marker is a member, not a heap object, so it must not delete itself when its window is
    // destroyed.
    m_lineMarker.SetAutoDelete(FALSE);
}

void CTopView::Init()
{
    CBufferView* owner = GetOwner();
    if (!GetSafeHwnd() || !owner)
        return;
    CreateLabels(kLabelSpecs);
    m_lineMarker.Create(this);
    m_area = MakeArea();
    // An area whose window could not be made is deleted here, and the null pointer is what the
    // other methods test for.
    if (m_area && !m_area->GetSafeHwnd()) {
        m_area->SetAutoDelete(FALSE);
        delete m_area;
        m_area = nullptr;
    }
    // Follows the creation of the area because OnSize, which lays out the area, labels and marker,
    // does little without one.
    CBaseWnd::SetClientSize(256, 256);
    UpdateLabels();
    {
        CClientDC dc(this);
        DrawFrame(&dc, 0, 0, TRUE);
        DrawColorBar(&dc, 0, 0, TRUE);
    }
    m_lineMarker.SetLeftDownCallback(CMouseNotifyCallback(this, &CTopView::OnMarkerDown));
    Listen();
}

CTopView::~CTopView()
{
    // The window is destroyed while the object is still whole. Auto-delete is switched off first,
    // or destroying the window could delete the object a second time.
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

CTopViewArea* CTopView::MakeArea()
{
    return new CTopViewArea(this);
}

// Maps a sample to a palette index. Samples up to zmin give 0, samples above zmax give n - 1, and
// those between are spread evenly. With zmin = 0, zmax = 100 and n = 52 the step is 2, so sample
// 51 gives 25.
int CTopView::SampleIndex(int sample, int zmin, int zmax, int n)
{
    if (sample < zmin + 1)
        return 0;
    if (sample > zmax)
        return n - 1;
    // zmax equals zmin at no time here, as the two tests above have then caught every sample. With
    // n = 2 the step is infinite and the quotient 0.
    const double step = static_cast<double>(zmax - zmin) / (n - 2);
    return static_cast<int>((sample - (zmin + 1)) / step);
}

int CTopView::BarIndex(int v, int zmin, int zmax, int n)
{
    return ColorBarIndex(v, zmin, zmax, n);
}

const std::array<COLORREF, 256>& CTopView::MakeLut()
{
    const CByteRange range = GetOwner() ? GetOwner()->GetZRange() : CByteRange(-128, 127);
    const int n = m_palette ? static_cast<int>(m_palette->GetLength()) : 2;
    // The table holds palette indexes, not colours, so it depends on the range and the palette
    // length alone. New colours in a palette of the same length need no new table.
    if (m_lutKey[0] == range.GetMin() && m_lutKey[1] == range.GetMax() && m_lutKey[2] == n)
        return m_lut;
    for (int s = -128; s <= 127; ++s) {
        // The clamp covers an empty palette, where n - 1 is -1 and index 0 is used. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp requires.
        const int index = std::clamp(SampleIndex(s, range.GetMin(), range.GetMax(), n), 0, std::max(0, n - 1));
        // Slot s + 128 holds the colour of sample s, so sample -128 is slot 0 and sample 0 is slot
        // 128.
        m_lut[static_cast<size_t>(s + 128)] = PALETTEINDEX(static_cast<WORD>(index));
    }
    m_lutKey[0] = range.GetMin();
    m_lutKey[1] = range.GetMax();
    m_lutKey[2] = n;
    return m_lut;
}

void CTopView::PaintPixels(CDC& dc, int y, const signed char* row, int points, const COLORREF* lut, int, int, int) const
{
    // The context resolves the 256 colours once and sets each pixel by one look-up.
    dc.SetPixels(0, y, row, points, lut);
}

COLORREF* CTopView::RowColors(int points) const
{
    // The buffer grows but does not shrink, so it is reused from row to row. A later call for more
    // points may move it and make an earlier pointer invalid.
    if (m_rowColors.size() < static_cast<size_t>(points))
        m_rowColors.resize(static_cast<size_t>(points));
    return m_rowColors.data();
}

BOOL CTopView::PaintRow(WORD line, const std::array<COLORREF, 256>& lut)
{
    const signed char* row = m_lineOp ? m_lineOp->Apply(line) : nullptr;
    if (!row)
        return FALSE;
    PaintRow(line, row, lut);
    return TRUE;
}

void CTopView::PaintRow(WORD line, const signed char* row, const std::array<COLORREF, 256>& lut)
{
    const int points = m_buffer->GetPoints();
    const int y = m_buffer->GetLines() - 1 - line;
    const CByteRange range = GetOwner() ? GetOwner()->GetZRange() : CByteRange(-128, 127);
    const int n = m_palette ? static_cast<int>(m_palette->GetLength()) : 2;
    PaintPixels(m_memDC, y, row, points, lut.data(), range.GetMin(), range.GetMax(), n);
}

CSize CTopView::GetOffscreenSize() const
{
    return CSize(m_buffer->GetPoints(), m_buffer->GetLines());
}

void CTopView::ClearArea()
{
    if (m_area)
        m_area->Clear();
}

// Renders the whole buffer line by line and shows the progress in the area. The functions handed
// to Render refer to the local variables here, so they must not be called after this method
// returns.
void CTopView::RenderAll()
{
    std::array<COLORREF, 256> lut{};
    double rowHeight = 0.0;
    // The bitmap rows painted since the area last showed the bitmap; before the first showing
    // of a pass the whole area is shown.
    bool shownOnce = false;
    int changedFrom = 0;
    int changedTo = -1;
    SRender render;
    render.start = [this] {
        // A buffer without data blanks the area and stops the render before its first pass.
        if (m_buffer && !m_buffer->HasData()) {
            ClearArea();
            return false;
        }
        return m_buffer && m_hasSurface && m_area;
    };
    render.pass = [&, this](bool) -> std::function<bool(WORD)> {
        // Tested at the start of each pass; an empty function means there is nothing to paint
        // with.
        if (!m_buffer || !m_hasSurface || !m_area || !m_palette)
            return {};
        const WORD lines = m_buffer->GetLines();
        lut = MakeLut();   // a copy: a pumped change may remake it
        rowHeight = lines > 0 ? static_cast<double>(GetClientSize(m_area).cy) / lines : 0.0;
        shownOnce = false;
        changedTo = -1;
        return [&, this, lines](WORD line) {
            if (!PaintRow(line, lut))
                return false;
            const CSize size = GetClientSize(m_area);
            const int row = lines - 1 - line;
            {
                // The inner block releases this context before ShowProgress runs. When lines
                // outnumber pixels, say 512 lines in 256 pixels, rowHeight is 0.5 and the band
                // height truncates to 0, so such lines appear with the next progress step instead.
                CClientDC areaDC(m_area);
                areaDC.SetStretchBltMode(COLORONCOLOR);
                areaDC.StretchBlt(0, static_cast<int>(row * rowHeight), size.cx, static_cast<int>(rowHeight), &m_memDC,
                                  0, row, m_buffer->GetPoints(), 1, SRCCOPY);
            }
            // changedTo = -1 marks an empty span. Rows 255 and then 254 make the span 254 to 255.
            changedFrom = changedTo < 0 ? row : std::min(changedFrom, row);
            changedTo = std::max(changedTo, row);
            if (!IsProgressLine(line))
                return true;
            // The area's rows that show the changed bitmap rows, by the stretch or by the bands
            // above, with a row to spare on either side.
            const CRect changed(0, std::max(0, static_cast<int>(std::floor(changedFrom * rowHeight)) - 1), size.cx,
                                std::min<int>(size.cy, static_cast<int>(std::ceil((changedTo + 1) * rowHeight)) + 1));
            // The first showing passes null for the whole area, later ones just the changed
            // rectangle. With rowHeight 2 and rows 248 to 255 in 512 pixels it runs from 495 to
            // 512, the lower edge being cut at the area's height.
            ShowProgress(shownOnce ? &changed : nullptr);
            shownOnce = true;
            changedTo = -1;
            return true;
        };
    };
    Render(render);
}

void CTopView::RenderLine(WORD line)
{
    if (!m_buffer || !m_hasSurface || !m_area)
        return;
    // The pointer's values are refreshed while a tool is attached. The members are tested again
    // afterwards because that call may have changed them.
    if (m_area->GetTool()) {
        ShowToolPointer(m_area);
        if (!m_buffer || !m_hasSurface || !m_area)
            return;
    }
    const signed char* row = m_lineOp ? m_lineOp->Apply(line) : nullptr;
    if (!row || !m_palette)
        return;
    // The table's colours are palette indexes, which are resolved against the palette selected in
    // the context, so it must be selected before the row is painted.
    CPalette* oldPalette = m_memDC.SelectPalette(m_palette->GetPalette(), TRUE);
    m_memDC.RealizePalette();
    if (m_buffer->GetPoints() > 0)
        PaintRow(line, row, MakeLut());
    if (oldPalette)
        m_memDC.SelectPalette(oldPalette, TRUE);
    m_area->Invalidate(TRUE);
}

void CTopView::PlaceLineMarker()
{
    if (!m_area || !GetOwner() || GetOwner()->GetGraphMode() == 0 || !m_lineMarker.GetSafeHwnd())
        return;
    const CPoint at = m_area->GetPosition();
    const CSize size = GetWindowSize(m_area);
    // Under one line counts as one, so that the band height stays finite.
    const int lines = m_buffer ? std::max<int>(1, m_buffer->GetLines()) : 1;
    const int current = m_buffer ? m_buffer->GetCurLine() : 0;
    const int mh = GetWindowSize(&m_lineMarker).cy;
    const double band = static_cast<double>(size.cy) / lines;
    const int y = (at.y + size.cy) - mh / 2 - static_cast<int>(band * (current + 0.5)) - 1;
    m_lineMarker.MoveTo(at.x + size.cx + 2, y);
}

void CTopView::OnSize(UINT type, int cx, int cy)
{
    CDataView::OnSize(type, cx, cy);
    if (!m_area)
        return;
    // When this call has placed the area itself, the layout of margins, labels and marker below is
    // skipped.
    if (PlaceAreaOutsideFrame(m_area, GetOwner() ? GetOwner()->GetGraphMode() : 0, cx, cy))
        return;
    const auto [L, R, T, B, a, b, c, d] = FrameLayoutOf(m_margins);
    m_area->MoveTo(L, T);
    m_area->CBaseWnd::SetClientSize(cx - L - R, cy - T - B);
    const int xr = cx - R;
    const int yb = cy - B;
    const int centreX = (xr + L) / 2;
    const int centreY = (yb + T) / 2;
    // Left and right edge of the colour bar, by the same formula as in DrawColorBar; change both
    // together. With R = 40 the bar starts 14 pixels into the right margin and is 12 wide.
    const int xb = cx - R + (R - R / 4) / 2 - 1;
    const int xe = xb + R / 4 + 2;
    m_labels[kTitle].SetFontSize(static_cast<WORD>(2 * T / 3));
    for (int i = kXName; i < kLabelCount; ++i)
        m_labels[static_cast<size_t>(i)].SetFontSize(static_cast<WORD>(2 * L / 3));
    m_labels[kTitle].SetAnchorPosition(centreX, T - a);
    m_labels[kXName].SetAnchorPosition(centreX, yb + 2 * b);
    m_labels[kYName].SetAnchorPosition(L - c, centreY);
    m_labels[kXMin].SetAnchorPosition(L + c, yb + b);
    m_labels[kXMax].SetAnchorPosition(xr, yb + b);
    m_labels[kYMin].SetAnchorPosition(L - d, yb - b);
    m_labels[kYMax].SetAnchorPosition(L - d, T);
    m_labels[kZSpan].SetAnchorPosition(xe + c / 2, centreY);
    // Sizes the marker to fit between the area and the colour bar. With R = 40 the gap is 14 and
    // the side 14 / 2 + 1 = 8.
    const int s = std::max(2, (xb - xr) / 2 + 1);
    m_lineMarker.Resize(s, s);
    // Comes after the resize, since the position depends on the marker's height.
    PlaceLineMarker();
}

void CTopView::DrawFrame(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area)
        return;
    const int graphMode = GetOwner() ? GetOwner()->GetGraphMode() : 0;
    // Graph mode 0 has no frame. The labels and the marker are windows of their own, so they are
    // hidden rather than just left undrawn.
    if (graphMode == 0) {
        for (CTextLabel& label : m_labels)
            label.ShowWindow(SW_HIDE);
        m_lineMarker.ShowWindow(SW_HIDE);
        return;
    }
    DrawViewFrame(dc, x, y, m_margins[kLeft], m_margins[kTop], m_margins[kBottom], GetWindowSize(m_area),
                  GetClientSize(this), live);
    if (live) {
        for (CTextLabel& label : m_labels)
            label.ShowWindow(SW_SHOW);
        m_lineMarker.ShowWindow(SW_SHOW);
    }
}

void CTopView::DrawColorBar(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area || !GetOwner() || GetOwner()->GetGraphMode() == 0 || !m_palette)
        return;
    const CSize client = GetClientSize(this);
    const CSize area = GetWindowSize(m_area);
    const int R = m_margins[kRight], T = m_margins[kTop];
    const int bx = x + client.cx - R + (R - R / 4) / 2 - 1;
    const CRect bar(bx, y + T, bx + R / 4 + 2, y + T + area.cy + 2);
    DrawViewColorBar(dc, bar, &m_pattern, m_palette->GetPalette(), m_palette->GetLength(), GetOwner()->GetZRange(),
                     live);
}

void CTopView::Draw(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    // A live paint leaves out the area, labels and marker, which are child windows and paint
    // themselves. A copy to another context has to draw them here, each at its position in the
    // view plus the offset.
    if (live) {
        DrawFrame(dc, x, y, TRUE);
        DrawColorBar(dc, x, y, TRUE);
        return;
    }
    if (m_area) {
        const CPoint at = m_area->GetPosition();
        m_area->DrawTo(dc, at.x + x, at.y + y, FALSE);
    }
    DrawFrame(dc, x, y, FALSE);
    DrawColorBar(dc, x, y, FALSE);
    if (GetOwner() && GetOwner()->GetGraphMode() != 0) {
        DrawLabelsTo(dc, m_labels.data(), kLabelCount, x, y);
        if (m_lineMarker.GetSafeHwnd()) {
            const CPoint at = m_lineMarker.GetPosition();
            m_lineMarker.Draw(dc, at.x + x, at.y + y, FALSE);
        }
    }
}

void CTopView::OnPaint()
{
    {
        // The block ends the paint before the marker is moved and the children are invalidated.
        CPaintDC dc(this);
        Draw(&dc, 0, 0, TRUE);
    }
    PlaceLineMarker();
    if (m_area)
        m_area->Invalidate(TRUE);
    if (GetOwner() && GetOwner()->GetGraphMode() != 0) {
        for (CTextLabel& label : m_labels)
            label.Invalidate(TRUE);
        m_lineMarker.Invalidate(TRUE);
    }
}

void CTopView::OnMarkerDown(SMouseNotify*)
{
    OnMarkerButtonDown();
}

void CTopView::OnMarkerButtonDown()
{
    // The press on the marker is handled as a press on the view. The window is checked afterwards,
    // before the capture that sends further mouse moves to the view, even from outside it.
    OnButtonDown(m_lineMarker.GetLastFlags(), m_lineMarker.GetLastPoint());
    if (!m_captured && GetSafeHwnd()) {
        SetCapture();
        m_captured = TRUE;
    }
}

void CTopView::ReleaseDrag()
{
    if (!m_captured)
        return;
    // Cleared before the release because ReleaseCapture sends a message at once. The capture is
    // released just when this view still holds it, so another window's capture is left alone.
    m_captured = FALSE;
    if (::GetCapture() == GetSafeHwnd())
        ReleaseCapture();
}

void CTopView::OnLButtonUp(UINT, CPoint)
{
    ReleaseDrag();
    Default();
}

// Releasing the right button ends a drag as well.
void CTopView::OnRButtonUp(UINT, CPoint)
{
    ReleaseDrag();
    Default();
}

void CTopView::OnCancelMode()
{
    // A lost capture (a notice opening mid-drag) ends the drag too.
    m_captured = FALSE;
    CDataView::OnCancelMode();
}

void CTopView::OnMouseMove(UINT flags, CPoint point)
{
    // Both conditions count: the capture shows that the press began on the marker, the flag that
    // the left button is still down.
    if (m_captured && (flags & MK_LBUTTON))
        DragTo(point.y);
    Default();
}

void CTopView::DragTo(int y)
{
    CBufferView* owner = GetOwner();
    CDataSet* dataSet = owner ? owner->GetDataSet() : nullptr;
    if (!m_buffer || !m_area || !dataSet || owner->GetGraphMode() == 0)
        return;
    const CPoint at = m_area->GetPosition();
    const int ah = GetWindowSize(m_area).cy;
    const int lines = m_buffer->GetLines();
    if (ah <= 0 || lines <= 0)
        return;
    // Truncated toward zero: less than one band below the bottom is still line 0.
    const double fraction = static_cast<double>((at.y + ah) - y) / ah;
    const int line = static_cast<int>(fraction * lines);
    if (line < 0 || line >= lines)
        return;
    const int id = dataSet->GetChannelId(owner->GetFrame());
    // Sets the line in all frames of all channels that share the shown channel's id. The marker
    // itself is not moved here.
    for (int channel = dataSet->FindChannelById(id); channel >= 0; channel = dataSet->FindNextChannelById(id, channel)) {
        for (int frame = 0; frame < dataSet->GetFrameCount(channel); ++frame) {
            CDataBuffer* buffer = dataSet->GetBuffer(channel, frame);
            // A shorter buffer (a cut-out) has no such line.
            if (!buffer || buffer->GetLines() <= line)
                continue;
            // Moving the current line is not an edit of the data, so the modified flag is put back
            // as it was.
            const BOOL modified = buffer->IsModified();
            buffer->SetCurLine(static_cast<WORD>(line));
            buffer->SetModified(modified);
        }
    }
}

void CTopView::OnBufferShown(bool selected)
{
    // Beside the new buffer's line at once, so that a view never shown exports it there.
    if (selected)
        PlaceLineMarker();
    m_lineMarker.Invalidate(TRUE);
}
