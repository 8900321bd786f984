#include "views/3DView.h"

#include "core/AppServices.h"
#include "core/DataBuffer.h"
#include "core/RegistrySettings.h"
#include "platform/GdiObject.h"
#include "platform/Palette.h"
#include "platform/SystemMetrics.h"
#include "views/3DViewArea.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/FaceFill.h"
#include "views/LineOperation.h"
#include "views/ViewDecor.h"

#include <algorithm>
#include <climits>

namespace
{
const std::array<CImageView::SLabelSpec, CImageView::kLabelCount> kLabelSpecs = {{
    {CTextLabel::kBottomCentre, FALSE}, // title
    {CTextLabel::kTopRight, FALSE},     // X-axis name
    {CTextLabel::kTopLeft, FALSE},      // Y-axis name
    {CTextLabel::kMiddleLeft, TRUE},    // Z span
    {CTextLabel::kTopCentre, FALSE},    // X minimum
    {CTextLabel::kTopRight, FALSE},     // X maximum
    {CTextLabel::kTopLeft, FALSE},      // Y minimum
    {CTextLabel::kTopLeft, FALSE},      // Y maximum
}};

// A setting in hundredths, with the value used when it lies outside [0.001, 1.0).
struct SSetting
{
    const char* key;
    int defaultRead;
    double fallback;
};
constexpr SSetting kZScale{"ZScale", 11, 0.11};
constexpr SSetting kXScale{"XScale", 16, 0.16};
constexpr SSetting kYScale{"YScale", 28, 0.29};
constexpr SSetting kXYPoint{"XYPoint", 64, 0.64};

double ReadSetting(const CRegistrySettings& settings, const SSetting& setting)
{
    const double value = settings.GetInt(C3DView::kSection, setting.key, setting.defaultRead) * 0.01;
    return value >= 0.001 && value < 1.0 ? value : setting.fallback;
}

// The stroke of one sample: its palette entry and height.
struct SStroke
{
    int entry;
    int height;
};

SStroke StrokeOf(int s, int zmin, int zmax, int n, int zh)
{
    if (s < zmin)
        return {0, 0};
    if (s > zmax)
        return {n - 1, zh};
    const double d = s - zmin;
    const int entry = static_cast<int>(d / (static_cast<double>(zmax - zmin + 1) / (n - 2))) + 1;
    // A stroke height of under one pixel step never reaches below the floor.
    const double height = d / (static_cast<double>(zmax - zmin + 1) / (zh - 1)) + 0.5;
    return {entry, std::clamp(static_cast<int>(std::clamp(height, 0.0, static_cast<double>(zh))), 0, std::max(zh, 0))};
}
} // namespace

C3DView::C3DView(CBufferView* owner) : CImageView(owner)
{
    if (!GetSafeHwnd() || !owner)
        return;
    ReadSettings();
    CBaseWnd::SetClientSize(256, 256);
    {
        CClientDC dc(this);
        const CSize client = GetClientSize(this);
        FillFace(&dc, CRect(0, 0, client.cx, client.cy));
    }
    m_area = new C3DViewArea(this);
    if (!m_area->GetSafeHwnd()) {
        m_area->SetAutoDelete(FALSE);
        delete m_area;
        m_area = nullptr;
    }
    // Made after the area, so that they stay above it: the X minimum reaches over the area's
    // left edge, where the floor leaves it empty.
    CreateLabels(kLabelSpecs);
    UpdateLabels();
    if (m_area) {
        // Placed as the layout would have, now that it exists.
        const CSize client = GetClientSize(this);
        OnSize(0, client.cx, client.cy);
    }
    Listen();
}

C3DView::~C3DView()
{
    if (GetSafeHwnd()) {
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

void C3DView::ReadSettings()
{
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    m_zScale = ReadSetting(settings, kZScale);
    m_xScale = ReadSetting(settings, kXScale);
    m_yScale = ReadSetting(settings, kYScale);
    m_xyPoint = ReadSetting(settings, kXYPoint);
    if (m_xScale + m_yScale > 0.99)
        m_yScale = 0.99 - m_xScale;
}

short C3DView::GetProjectedSize(short size)
{
    const double projected = size / (1.0 - m_xyPoint);
    return static_cast<short>(std::clamp(projected, static_cast<double>(SHRT_MIN), static_cast<double>(SHRT_MAX)));
}

CViewArea* C3DView::GetArea()
{
    return m_area;
}

C3DView::SProjection C3DView::ProjectionOf(int w, int h) const
{
    SProjection p;
    p.zh = static_cast<int>(h * m_zScale);
    p.xs = static_cast<int>(h * m_xScale);
    p.ys = static_cast<int>(h * m_yScale);
    p.xp = static_cast<int>(w * m_xyPoint);
    return p;
}

C3DView::SProjection C3DView::GetProjection() const
{
    const CSize size = m_area ? GetClientSize(m_area) : CSize(0, 0);
    return ProjectionOf(size.cx, size.cy);
}

CSize C3DView::GetOffscreenSize() const
{
    return m_area ? GetClientSize(m_area) : CSize(1, 1);
}

void C3DView::ClearArea()
{
    if (m_area)
        m_area->Clear();
}

C3DView::SStrokeColours C3DView::GetStrokeColours() const
{
    // In graph mode 0 the front and side strokes vanish into the background.
    if (!GetOwner() || GetOwner()->GetGraphMode() == 0)
        return {GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE)};
    return {PALETTEINDEX(kFrontPenIndex), PALETTEINDEX(kSidePenIndex)};
}

BOOL C3DView::PlanLines(SLinePlan* plan) const
{
    if (!m_buffer || !m_area || !m_palette || !GetOwner())
        return FALSE;
    plan->size = GetClientSize(m_area);
    plan->p = ProjectionOf(plan->size.cx, plan->size.cy);
    plan->points = m_buffer->GetPoints();
    plan->lines = m_buffer->GetLines();
    // One point per line has no step: every stroke stands at the line's start.
    plan->dx = plan->points > 1 ? static_cast<double>(plan->p.xp) / (plan->points - 1) : 0.0;
    plan->dy = plan->points > 1 ? static_cast<double>(plan->p.xs) / (plan->points - 1) : 0.0;
    plan->width = static_cast<int>(plan->dx + 1.5);
    const CByteRange range = GetOwner()->GetZRange();
    plan->zmin = range.GetMin();
    plan->zmax = range.GetMax();
    plan->entries = static_cast<int>(m_palette->GetLength());
    plan->colours = GetStrokeColours();
    return TRUE;
}

CPoint C3DView::LineStart(const SLinePlan& plan, WORD line)
{
    const SProjection& p = plan.p;
    CPoint start(0, plan.size.cy - p.xs - p.ys);
    if (plan.lines > 1) {
        start.x = static_cast<int>(static_cast<long long>(line) * (plan.size.cx - p.xp) / (plan.lines - 1));
        start.y += static_cast<int>(static_cast<long long>(plan.lines - 1 - line) * p.ys / (plan.lines - 1));
    }
    return start;
}

BOOL C3DView::PaintLine(WORD line, CPoint start, const SLinePlan& plan, CRect* touched)
{
    touched->SetRectEmpty();
    const signed char* row = m_lineOp ? m_lineOp->Apply(line) : nullptr;
    if (!row)
        return FALSE;
    const SProjection& p = plan.p;
    const int width = plan.width;
    const int x0 = start.x;
    const int y0 = start.y;
    // A stroke is the pixels a solid pen of the width sets for the line from (x, y) up to
    // (x, y - height): a one-pixel pen leaves out the end point, a wide one puts its square on
    // every pixel of the line, the end point included.
    CRect box;
    auto stroke = [&](int i, bool side) {
        const SStroke s = StrokeOf(row[i], plan.zmin, plan.zmax, plan.entries, p.zh);
        const int x = x0 + static_cast<int>(i * plan.dx);
        const int y = y0 + static_cast<int>(i * plan.dy);
        CRect r;
        if (width < 2)
            r = CRect(x, y - s.height + 1, x + 1, y + 1);
        else
            r = CRect(x - width / 2, y - s.height - width / 2, x - width / 2 + width, y - width / 2 + width);
        if (r.IsRectEmpty())
            return;
        const COLORREF colour = side        ? plan.colours.side
                                : line == 0 ? plan.colours.front
                                            : PALETTEINDEX(static_cast<WORD>(std::clamp(s.entry, 0, 0xFFFF)));
        m_memDC.FillSolidRect(&r, colour);
        box.UnionRect(box, r);
    };
    // The last point's stroke is drawn in the side pen alone: its own colour would be covered.
    for (int i = 0; i + 1 < plan.points; ++i)
        stroke(i, false);
    if (plan.points > 0)
        stroke(plan.points - 1, true);
    touched->IntersectRect(box, CRect(0, 0, plan.size.cx, plan.size.cy));
    return TRUE;
}

void C3DView::CopyToArea(const CRect* part)
{
    if (!m_area || !m_hasSurface)
        return;
    const CSize size = GetClientSize(m_area);
    CRect copied(0, 0, size.cx, size.cy);
    if (part)
        copied.IntersectRect(copied, *part);
    if (copied.IsRectEmpty())
        return;
    CClientDC dc(m_area);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.BitBlt(copied.left, copied.top, copied.Width(), copied.Height(), &m_memDC, copied.left, copied.top, SRCCOPY);
}

void C3DView::RenderAll()
{
    SLinePlan plan;
    // The bitmap's pixels drawn since the last copy onto the area, and the area's pixels copied
    // since it last showed the plot with the axes over it; before the first showing of a pass
    // the whole area is shown.
    CRect uncopied;
    CRect unshown;
    bool showDue = false;
    bool shownOnce = false;
    // Where the line drawn next starts, known from the line before it.
    int nextLine = -1;
    CPoint nextStart;
    SRender render;
    render.start = [this] {
        ClearArea();
        return m_buffer && m_buffer->HasData() && m_hasSurface && m_area && m_palette;
    };
    render.pass = [&, this](bool repeat) -> std::function<bool(WORD)> {
        if (repeat)
            ClearArea();
        if (!m_buffer || !m_buffer->HasData() || !PlanLines(&plan))
            return {};
        uncopied.SetRectEmpty();
        unshown.SetRectEmpty();
        showDue = false;
        shownOnce = false;
        nextLine = -1;
        return [&, this](WORD line) {
            const CPoint start = line == nextLine ? nextStart : LineStart(plan, line);
            CRect touched;
            if (PaintLine(line, start, plan, &touched)) {
                uncopied.UnionRect(uncopied, touched);
                showDue = showDue || IsProgressLine(line);
            }
            nextLine = line - 1;
            nextStart = line > 0 ? LineStart(plan, static_cast<WORD>(nextLine)) : start;
            // Lines drawn on the same floor pixels as the next one go onto the area with it:
            // more lines than the floor has pixels would otherwise copy the same pixels over
            // and over.
            if (line > 0 && nextStart == start)
                return true;
            CopyToArea(&uncopied);
            unshown.UnionRect(unshown, uncopied);
            uncopied.SetRectEmpty();
            if (!showDue)
                return true;
            // The copies show the plot already; where they went over the axes, the area
            // draws them again.
            if (!shownOnce)
                ShowProgress();
            else if (UnderAxes(unshown))
                ShowProgress(&unshown);
            showDue = false;
            shownOnce = true;
            unshown.SetRectEmpty();
            return true;
        };
    };
    render.backToFront = true;
    render.beforeRedraw = [this] { CopyToArea(); };
    render.afterRedraw = [this] {
        CClientDC dc(this);
        DrawAxes(&dc, 0, 0, TRUE);
    };
    Render(render);
}

void C3DView::RenderLine(WORD line)
{
    if (m_area)
        ShowToolPointer(m_area);
    if (!m_buffer || !m_hasSurface || !m_area || !m_palette)
        return;
    CPalette* oldPalette = m_memDC.SelectPalette(m_palette->GetPalette(), TRUE);
    m_memDC.RealizePalette();
    SLinePlan plan;
    CRect touched;
    if (PlanLines(&plan))
        PaintLine(line, LineStart(plan, line), plan, &touched);
    if (oldPalette)
        m_memDC.SelectPalette(oldPalette, TRUE);
    CopyToArea();
    CClientDC dc(this);
    DrawAxes(&dc, 0, 0, TRUE);
}

std::array<C3DView::SSegment, 12> C3DView::AxisSegments(int x, int y) const
{
    const CSize size = GetClientSize(m_area);
    const SProjection p = ProjectionOf(size.cx, size.cy);
    const int L = m_margins[kLeft], T = m_margins[kTop];
    const CPoint p0(x + L - 1, y + T + size.cy + 1 - p.xs);
    const CPoint p1(p0.x + p.xp + 1, p0.y + p.xs);
    const CPoint p2(x + L + size.cx - 1, y + T + size.cy + 1 - p.ys);
    const CPoint q(p2.x, p2.y - p.zh);
    const CPoint m01(p0.x + (p.xp + 1) / 2, p0.y + p.xs / 2);
    const CPoint m12(p2.x + (p1.x - p2.x) / 2, p2.y + (p1.y - p2.y) / 2);
    const CPoint mq(p2.x, q.y + p.zh / 2);
    const int t = L / 5;
    auto down = [t](CPoint at) { return SSegment(at, CPoint(at.x, at.y + t)); };
    auto right = [t](CPoint at) { return SSegment(at, CPoint(at.x + t, at.y)); };
    return {{
        {p0, p1}, down(p0), down(p1), down(m01),    // X along the front edge
        {p2, p1}, right(p2), right(p1), right(m12), // Y along the right edge
        {q, p2}, right(q), right(p2), right(mq),    // Z at the back right corner
    }};
}

void C3DView::DrawAxisLines(CDC* dc, int x, int y) const
{
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    for (const auto& [from, to] : AxisSegments(x, y)) {
        dc->MoveTo(from);
        dc->LineTo(to);
    }
    dc->SelectObject(old);
}

bool C3DView::UnderAxes(const CRect& rect) const
{
    if (!m_area || !GetOwner() || GetOwner()->GetGraphMode() == 0 || rect.IsRectEmpty())
        return false;
    const CPoint at = m_area->GetPosition();
    // A one-pixel line sets pixels only within the box of its two ends.
    for (const auto& [from, to] : AxisSegments(-at.x, -at.y)) {
        const CRect box(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                        std::max(from.y, to.y) + 1);
        CRect common;
        if (common.IntersectRect(box, rect))
            return true;
    }
    return false;
}

void C3DView::DrawAxes(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area || !GetOwner())
        return;
    if (GetOwner()->GetGraphMode() == 0) {
        for (CTextLabel& label : m_labels)
            label.ShowWindow(SW_HIDE);
        return;
    }
    DrawAxisLines(dc, x, y);
    if (!live)
        return;
    {
        // This view's context never reaches into its child, the area: the axes go over the
        // plot there too.
        CClientDC areaDC(m_area);
        const CPoint at = m_area->GetPosition();
        DrawAxisLines(&areaDC, x - at.x, y - at.y);
    }
    for (CTextLabel& label : m_labels) {
        label.ShowWindow(SW_SHOW);
        label.Invalidate(TRUE);
    }
}

void C3DView::DrawColorBar(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area || !GetOwner() || GetOwner()->GetGraphMode() == 0 || !m_palette)
        return;
    const CSize client = GetClientSize(this);
    const CSize size = GetClientSize(m_area);
    const SProjection p = ProjectionOf(size.cx, size.cy);
    const int R = m_margins[kRight], T = m_margins[kTop], B = m_margins[kBottom];
    const int bx = x + client.cx - R + (R - R / 4) / 2 - 1;
    const CRect bar(bx, y + T, bx + R / 4 + 2, y + T + size.cy + 1 - p.ys - B / 2);
    DrawViewColorBar(dc, bar, &m_pattern, m_palette->GetPalette(), m_palette->GetLength(), GetOwner()->GetZRange(),
                     live);
}

void C3DView::Draw(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    const CSize client = GetClientSize(this);
    FillFace(dc, CRect(x, y, x + client.cx, y + client.cy));
    if (live) {
        DrawAxes(dc, x, y, TRUE);
        DrawColorBar(dc, x, y, TRUE);
        return;
    }
    if (m_area) {
        const CPoint at = m_area->GetPosition();
        m_area->DrawTo(dc, at.x + x, at.y + y, FALSE);
    }
    DrawColorBar(dc, x, y, FALSE);
    DrawAxes(dc, x, y, FALSE);
    if (GetOwner() && GetOwner()->GetGraphMode() != 0)
        DrawLabelsTo(dc, m_labels.data(), kLabelCount, x, y);
}

void C3DView::OnPaint()
{
    {
        CPaintDC dc(this);
        Draw(&dc, 0, 0, TRUE);
    }
    if (GetOwner() && GetOwner()->GetGraphMode() != 0) {
        for (CTextLabel& label : m_labels)
            label.Invalidate(TRUE);
    }
}

void C3DView::OnSize(UINT type, int cx, int cy)
{
    CDataView::OnSize(type, cx, cy);
    if (!m_area || !GetOwner())
        return;
    if (PlaceAreaOutsideFrame(m_area, GetOwner()->GetGraphMode(), cx, cy))
        return;
    const auto [L, R, T, B, a, b, c, d] = FrameLayoutOf(m_margins);
    const int aw = cx - L - R;
    const int ah = cy - T - B;
    const SProjection p = ProjectionOf(aw, ah);
    const CPoint f(L - 1, T + ah - p.xs);
    const CPoint g(L + p.xp - 2, T + ah);
    const CPoint k(L + aw - 1, T + ah - p.ys);
    const CPoint m1(f.x + (p.xp - 1) / 2, f.y + p.xs / 2);
    const CPoint m2(k.x + (g.x - k.x) / 2, k.y + (g.y - k.y) / 2);
    const int xe = cx - R + (R - R / 4) / 2 - 1 + R / 4 + 2;
    const int my = ((T + ah - p.xs - B / 2) + T) / 2;
    m_labels[kTitle].SetFontSize(static_cast<WORD>(2 * T / 3));
    for (int i = kXName; i < kLabelCount; ++i)
        m_labels[static_cast<size_t>(i)].SetFontSize(static_cast<WORD>(2 * L / 3));
    m_labels[kTitle].SetAnchorPosition((L + cx - R) / 2, T - a);
    m_labels[kXName].SetAnchorPosition(m1.x - c, m1.y + b);
    m_labels[kYName].SetAnchorPosition(m2.x + c, m2.y + b);
    m_labels[kXMin].SetAnchorPosition(L - 1, f.y + 2 * b);
    m_labels[kXMax].SetAnchorPosition(g.x - d, g.y + b);
    m_labels[kYMin].SetAnchorPosition(g.x + 2 * c, g.y + b);
    m_labels[kYMax].SetAnchorPosition(k.x + d, k.y + b);
    m_labels[kZSpan].SetAnchorPosition(xe + c, my - 2 * b);
    m_area->MoveTo(L, T);
    m_area->CBaseWnd::SetClientSize(aw, ah);
}

void C3DView::OnBufferViewEvent(CEventInfo* info)
{
    // A render pumps messages: the view may be destroyed meanwhile.
    CWndDeleteGuard guard(this);
    switch (info->GetId()) {
    case CBufferView::kViewKindChanged: {
        CreateOffscreen();
        RenderAll();
        if (guard.IsDestroyed())
            return;
        CClientDC dc(this);
        DrawAxes(&dc, 0, 0, TRUE);
        DrawColorBar(&dc, 0, 0, TRUE);
        UpdateLabels();
        break;
    }
    case CBufferView::kGraphModeChanged:
        ++m_generation;
        RenderAll();
        break;
    default:
        CImageView::OnBufferViewEvent(info);
        break;
    }
}
