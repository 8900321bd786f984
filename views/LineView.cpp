/*
 * Draws one processed line of a buffer as a curve and keeps it current as the buffer and the
 * buffer view report changes. Event handlers refresh labels, frame and curves; the curves then go
 * one of two ways. Normally they are cleared, composed and painted at once on the area, but for a
 * hidden area the composed profile is stored and painted later by DrawPutOff. Both ways share
 * ComposeLine, which copies the operation's output, and PaintProfile, which needs nothing but that
 * copy. Pointers to buffer, operation, area and owner may be null, so the drawing steps test them
 * first.
 */
#include "views/LineView.h"

#include "core/DataBuffer.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "tools/Marker.h"
#include "views/BufferView.h"
#include "views/LineOperation.h"
#include "views/LineViewArea.h"
#include "views/ViewDecor.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr COLORREF kZeroLineGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kClippedRed = RGB(255, 0, 0);

struct SLabelSpec
{
    int anchor;
    BOOL vertical;
};
// Indexed by the label enum, as Init pairs entry i with label i: a new label needs its entry at
// the same position.
const SLabelSpec kLabelSpecs[CLineView::kLabelCount] = {
    {CTextLabel::kBottomCentre, FALSE}, // title
    {CTextLabel::kTopCentre, FALSE},    // X-axis name
    {CTextLabel::kMiddleRight, TRUE},   // Z-axis name
    {CTextLabel::kTopLeft, FALSE},      // X minimum
    {CTextLabel::kTopRight, FALSE},     // X maximum
    {CTextLabel::kBottomRight, TRUE},   // Z minimum
    {CTextLabel::kTopRight, TRUE},      // Z maximum
};
} // namespace

CLineView::CLineView(CBufferView* owner) : CLineView(owner, kDeferInit)
{
    Init();
}

CLineView::CLineView(CBufferView* owner, SDeferInit) : CDataView(owner)
{
    // The labels are members of an array in this object, so the end of their windows must not
    // delete them.
    for (CTextLabel& label : m_labels)
        label.SetAutoDelete(FALSE);
    // Fills m_margins before any layout or frame drawing reads them.
    GetMarginSize(256);
    if (owner) {
        m_buffer = owner->GetBuffer();
        m_lineOp = owner->GetLineOperationObject();
    }
}

void CLineView::Init()
{
    CBufferView* owner = GetOwner();
    // Without a window or an owner no area is made: m_area stays null, which the later methods
    // test for.
    if (!GetSafeHwnd() || !owner)
        return;
    for (int i = 0; i < kLabelCount; ++i)
        m_labels[static_cast<size_t>(i)].Create(this, kLabelSpecs[i].anchor, kLabelSpecs[i].vertical, "", "Arial");
    m_area = MakeArea();
    // An area whose window could not be made is deleted by hand, so that a non-null m_area had a
    // window when Init kept it.
    if (m_area && !m_area->GetSafeHwnd()) {
        m_area->SetAutoDelete(FALSE);
        delete m_area;
        m_area = nullptr;
    }
    // Comes after the labels and the area are made, so that a resize caused here finds them to
    // place. The qualified name calls the base version directly, past any override.
    CBaseWnd::SetClientSize(256, 256);
    UpdateLabels();
    RedrawFrame();
    Follow();
}

CLineView::~CLineView()
{
    if (GetSafeHwnd()) {
        // The object is already being destroyed, so the end of its window must not delete it a
        // second time.
        SetAutoDelete(FALSE);
        DestroyWindow();
    }
}

CLineViewArea* CLineView::MakeArea()
{
    return new CLineViewArea(this);
}

void CLineView::OnDestroyed()
{
    // Following ends first, so that no buffer event asks for a drawing while the area is being
    // taken down.
    Unfollow();
    if (m_area && m_area->GetSafeHwnd())
        m_area->DestroyWindow();
}

CSize CLineView::GetMarginSize(short size)
{
    return SetViewMargins(m_margins, size, 4);
}

CViewArea* CLineView::GetArea()
{
    return m_area;
}

void CLineView::Draw(CDC* dc, int x, int y, BOOL live)
{
    if (!dc)
        return;
    DrawFrame(dc, x, y, live);
    // A live drawing stops at the frame, because area and labels are windows that paint
    // themselves. Printing and export have no such windows to rely on and get their content drawn
    // into dc here.
    if (!m_buffer || live || !m_area)
        return;
    const CPoint at = m_area->GetPosition();
    m_area->DrawTo(dc, at.x + x, at.y + y, FALSE);
    if (GetOwner() && GetOwner()->GetGraphMode() != 0)
        DrawLabelsTo(dc, m_labels.data(), kLabelCount, x, y);
}

void CLineView::DrawFrame(CDC* dc, int x, int y, BOOL live)
{
    if (!dc || !m_area || !GetOwner())
        return;
    if (GetOwner()->GetGraphMode() == 0) {
        for (CTextLabel& label : m_labels)
            label.ShowWindow(SW_HIDE);
        return;
    }
    DrawViewFrame(dc, x, y, m_margins[kLeft], m_margins[kTop], m_margins[kBottom], GetWindowSize(m_area),
                  GetClientSize(this), live);
    if (live) {
        for (CTextLabel& label : m_labels)
            label.ShowWindow(SW_SHOW);
    }
}

CString CLineView::GetTitle() const
{
    return m_buffer ? m_buffer->GetName() : CString("No data");
}

void CLineView::UpdateLabels()
{
    if (!m_buffer) {
        m_labels[kTitle].SetText("No data");
        for (int i = kXName; i < kLabelCount; ++i)
            m_labels[static_cast<size_t>(i)].SetText("");
        return;
    }
    const CByteRange range = GetOwner() ? GetOwner()->GetZRange() : CByteRange(-128, 127);
    const double min0 = m_buffer->GetDimMin(0);
    const double range2 = m_buffer->GetDimRange(2);
    // The low label counts from sample -128: a range of -128 to 127 gives 0 steps, so zlow is the
    // minimum of dimension 2. The high label then lies 127 + 128 - 1 = 254 sample steps above it.
    const double zlow = (range.GetMin() + 128) * range2 * kViewLowStep + m_buffer->GetDimMin(2);
    const double zhigh = (range.GetMax() - range.GetMin() - 1) * range2 * kViewSampleStep + zlow;
    m_labels[kTitle].SetText(GetTitle());
    m_labels[kXName].SetText(m_buffer->GetDimName(0));
    m_labels[kZName].SetText(m_buffer->GetDimName(2));
    m_labels[kXMin].SetText(FormatViewNumber(min0, m_buffer->GetDimUnit(0)));
    m_labels[kXMax].SetText(FormatViewNumber(min0 + m_buffer->GetDimRange(0), m_buffer->GetDimUnit(0)));
    m_labels[kZMin].SetText(FormatViewNumber(zlow, m_buffer->GetDimUnit(2)));
    m_labels[kZMax].SetText(FormatViewNumber(zhigh, m_buffer->GetDimUnit(2)));
}

BOOL CLineView::FrameOf(int x, int y, SProfileFrame* frame)
{
    if (!m_buffer || !m_lineOp || !m_area || !GetOwner())
        return FALSE;
    const CSize area = GetClientSize(m_area);
    const CByteRange range = GetOwner()->GetZRange();
    frame->x = x;
    frame->aw = area.cx;
    frame->ah = area.cy;
    frame->points = m_buffer->GetPoints();
    frame->zmin = range.GetMin();
    frame->zmax = range.GetMax();
    // The lowest drawn level is one above the range's minimum. With -128 to 127 zlo is -127, and
    // samples -128 and -127 both lie on the bottom row.
    frame->zlo = frame->zmin + 1;
    frame->bottom = y + area.cy - 2;
    // The buffer view never keeps a range of one value, so zmax > zmin.
    frame->scale = static_cast<double>(area.cy - 2) / (frame->zmax - frame->zmin);
    // The first point falls on the left edge and the last on x + aw, so n points share n - 1
    // steps. Fewer than two points would divide by zero or less and take a step of 1.
    frame->step = frame->points < 2 ? 1.0 : static_cast<double>(area.cx) / (frame->points - 1);
    return TRUE;
}

BOOL CLineView::BeginProfile(CDC* dc, int x, int y, BOOL live, SProfileFrame* frame)
{
    if (!dc || !FrameOf(x, y, frame))
        return FALSE;
    if (live) {
        // ShowToolPointer can lead to this view's destruction. The guard is asked before any
        // member is read again, and on FALSE the caller has to leave without touching the view.
        CWndDeleteGuard guard(this);
        m_area->Clear();
        ShowToolPointer(m_area);
        // The tool's readout may have changed what is drawn.
        if (guard.IsDestroyed() || !m_buffer || !m_lineOp || !m_area)
            return FALSE;
    }
    return TRUE;
}

BOOL CLineView::ComposeCurves(SProfile* profile)
{
    if (!m_buffer || !FrameOf(0, 0, &profile->frame))
        return FALSE;
    // FrameOf has already checked m_lineOp, which ComposeLine uses without a test of its own. The
    // frame starts at (0, 0) because a stored profile is painted on the area's own client context.
    ComposeLine(m_buffer->GetCurLine(), profile);
    return TRUE;
}

void CLineView::ComposeLine(WORD line, SProfile* profile)
{
    // A line the operation cannot deliver adds nothing, not even the zero line. The row is copied
    // because the next Apply may overwrite it, while a stored profile can wait much longer.
    if (const signed char* row = m_lineOp->Apply(line)) {
        profile->zeroLine = TRUE;
        profile->zeroColour = kZeroLineGrey;
        profile->curves.push_back({std::vector<signed char>(row, row + std::max(0, profile->frame.points)), kBlack, kClippedRed});
    }
}

void CLineView::PaintProfile(CDC* dc, const SProfile& profile)
{
    if (profile.zeroLine)
        DrawZeroLine(dc, profile.frame, profile.zeroColour);
    for (const SCurve& curve : profile.curves)
        DrawCurve(dc, profile.frame, curve.row.data(), static_cast<int>(curve.row.size()), curve.inside, curve.clipped);
}

void CLineView::DrawZeroLine(CDC* dc, const SProfileFrame& frame, COLORREF colour)
{
    // A range of 10 to 100 has zlo 11 and so gets no zero line.
    if (!(frame.zlo <= 0 && 0 <= frame.zmax))
        return;
    CPen dotted(PS_DOT, 0, colour);
    CPen* old = dc->SelectObject(&dotted);
    // The gaps of a dotted pen take the background colour, so it is set to the face colour the
    // area is filled with.
    const COLORREF oldBack = dc->SetBkColor(GetSysColor(COLOR_3DFACE));
    // Same height as sample 0 in DrawCurve. For an area 257 high at y = 0 and a range of -128 to
    // 127, bottom is 255, the scale 1 and zlo -127, which gives row 128.
    const int y0 = frame.bottom + static_cast<int>(frame.zlo * frame.scale);
    dc->MoveTo(frame.x, y0);
    dc->LineTo(frame.x + frame.aw, y0);
    dc->SetBkColor(oldBack);
    dc->SelectObject(old);
}

void CLineView::DrawCurve(CDC* dc, const SProfileFrame& f, const signed char* row, int count, COLORREF insideColour,
                          COLORREF clippedColour)
{
    if (!row || count <= 0)
        return;
    // Both ends are excluded: a sample equal to zlo or zmax counts as clipped and colours its
    // segments accordingly.
    auto inside = [&](int i) {
        const int s = row[i];
        return f.zlo < s && s < f.zmax;
    };
    auto pointAt = [&](int i) {
        const int s = row[i];
        int py = f.bottom;
        // Samples at or below zlo keep the bottom row, those at or above zmax share the top one.
        // With bottom 255, scale 1 and a range of -128 to 127, sample 0 gives 255 - 127 = 128 and
        // sample 127 gives 255 - 254 = 1.
        if (f.zlo < s && s < f.zmax)
            py = f.bottom - static_cast<int>((s - f.zlo) * f.scale);
        else if (s >= f.zmax)
            py = f.bottom - static_cast<int>((f.zmax - f.zlo) * f.scale);
        return CPoint(static_cast<short>(f.x + static_cast<int>(i * f.step)), static_cast<short>(py));
    };
    // A segment is clipped where one of its ends is: the curve goes as runs of one colour, each
    // drawn with its pen in one go.
    CPen insidePen(PS_SOLID, 1, insideColour);
    CPen clippedPen(PS_SOLID, 1, clippedColour);
    CPen* original = nullptr;
    bool selected = false;
    std::vector<CPoint> run;
    run.reserve(static_cast<size_t>(count));
    dc->MoveTo(pointAt(0));
    bool wasInside = inside(0);
    // Index i stands for the segment from i - 1 to i. Samples inside, inside, clipped, inside give
    // one inside segment and then one run of two clipped ones. The inner loop accepts at least its
    // first segment, so the outer loop moves on; a single sample draws nothing.
    for (int i = 1; i < count;) {
        const bool clippedRun = !(wasInside && inside(i));
        run.clear();
        for (; i < count; ++i) {
            const bool isInside = inside(i);
            // Leaving before wasInside changes lets the next run judge this same segment again
            // with the same two ends.
            if (!(wasInside && isInside) != clippedRun)
                break;
            run.push_back(pointAt(i));
            wasInside = isInside;
        }
        CPen* previous = dc->SelectObject(clippedRun ? &clippedPen : &insidePen);
        // The first selection alone returns the context's own pen; later ones return one of the
        // two local pens.
        if (!selected)
            original = previous;
        selected = true;
        // PolylineTo starts at the current position and leaves it on the last point, so
        // consecutive runs join without a gap.
        dc->PolylineTo(run.data(), static_cast<int>(run.size()));
    }
    // The context gets its pen back before the local pens are destroyed.
    if (selected)
        dc->SelectObject(original);
}

void CLineView::EndProfile(CDC* dc, BOOL live)
{
    // BeginProfile's clearing wiped the marker along with the old curves, so it goes back on top
    // last.
    if (live && m_area && m_area->GetMarker())
        m_area->GetMarker()->Redraw(dc);
}

void CLineView::DrawComposed(CDC* dc, int x, int y, BOOL live, const std::function<void(SProfile*)>& compose)
{
    SProfile profile;
    if (!BeginProfile(dc, x, y, live, &profile.frame))
        return;
    compose(&profile);
    PaintProfile(dc, profile);
    EndProfile(dc, live);
}

void CLineView::DrawProfile(CDC* dc, WORD line, int x, int y, BOOL live)
{
    DrawComposed(dc, x, y, live, [this, line](SProfile* profile) { ComposeLine(line, profile); });
}

void CLineView::DrawCurves(CDC* dc, int x, int y, BOOL live)
{
    if (m_buffer)
        DrawProfile(dc, m_buffer->GetCurLine(), x, y, live);
}

void CLineView::OnSize(UINT type, int cx, int cy)
{
    CDataView::OnSize(type, cx, cy);
    if (!m_area || !GetOwner())
        return;
    // When the area has been placed by this call, the margins and the label positions below do not
    // apply.
    if (PlaceAreaOutsideFrame(m_area, GetOwner()->GetGraphMode(), cx, cy))
        return;
    const auto [L, R, T, B, a, b, c, d] = FrameLayoutOf(m_margins);
    m_area->MoveTo(L, T);
    m_area->CBaseWnd::SetClientSize(cx - L - R, cy - T - B);
    const int xr = cx - R;
    const int yb = cy - B;
    const int centreX = (xr + L) / 2;
    const int centreY = (yb + T) / 2;
    // Integer arithmetic, multiplied before dividing: a top margin of 26 gives size 17, a left
    // margin of 20 gives 13 for the other labels.
    m_labels[kTitle].SetFontSize(static_cast<WORD>(2 * T / 3));
    for (int i = kXName; i < kLabelCount; ++i)
        m_labels[static_cast<size_t>(i)].SetFontSize(static_cast<WORD>(2 * L / 3));
    m_labels[kTitle].SetAnchorPosition(centreX, T - a);
    m_labels[kXName].SetAnchorPosition(centreX, yb + 2 * b);
    m_labels[kZName].SetAnchorPosition(L - c, centreY);
    m_labels[kXMin].SetAnchorPosition(L + c, yb + b);
    m_labels[kXMax].SetAnchorPosition(xr, yb + b);
    m_labels[kZMin].SetAnchorPosition(L - d, yb - b);
    m_labels[kZMax].SetAnchorPosition(L - d, T);
}

void CLineView::OnPaint()
{
    {
        // The inner scope ends this paint cycle before the children are invalidated. Draw has put
        // in the frame alone, so area and labels need repaints of their own.
        CPaintDC dc(this);
        Draw(&dc, 0, 0, TRUE);
    }
    if (m_area)
        m_area->Invalidate(TRUE);
    if (GetOwner() && GetOwner()->GetGraphMode() != 0) {
        for (CTextLabel& label : m_labels)
            label.Invalidate(TRUE);
    }
}

BOOL CLineView::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, so that Windows does not erase it again.
    return TRUE;
}

void CLineView::RedrawCurves()
{
    if (!m_area || !m_buffer)
        return;
    if (!m_buffer->HasData()) {
        ClearCurves();
        return;
    }
    DrawCurvesNow();
}

BOOL CLineView::CanPutOff() const
{
    // A tool's readout and a marker are refreshed as part of a live drawing, which a stored
    // profile leaves out, so either of them forces the drawing now.
    return m_area && !m_area->IsWindowVisible() && !m_area->GetTool() && !m_area->GetMarker();
}

void CLineView::PutOff(SProfile profile)
{
    // A newer profile replaces the one still waiting: however many lines pass while the area is
    // hidden, one drawing is owed.
    m_putOff = std::move(profile);
    m_area->OweDrawing();
}

void CLineView::DrawCurvesNow()
{
    if (!m_area)
        return;
    if (CanPutOff()) {
        SProfile profile;
        // When there is nothing to compose, control goes on to the live drawing, which makes its
        // own checks.
        if (ComposeCurves(&profile)) {
            PutOff(std::move(profile));
            return;
        }
    }
    CClientDC dc(m_area);
    DrawCurves(&dc, 0, 0, TRUE);
}

void CLineView::ClearCurves()
{
    if (!m_area)
        return;
    // Every drawing of the curves starts by clearing the area: nothing but that is owed.
    if (CanPutOff()) {
        // An empty profile has no zero line and no curves, so DrawPutOff clears the area and
        // paints nothing.
        PutOff(SProfile());
        return;
    }
    m_area->Clear();
}

void CLineView::DrawPutOff()
{
    SProfile profile = std::move(m_putOff);
    // The move empties the curves but leaves plain fields such as zeroLine as they were, hence the
    // explicit reset.
    m_putOff = SProfile();
    if (!m_area)
        return;
    CClientDC dc(m_area);
    m_area->Clear();
    PaintProfile(&dc, profile);
}

void CLineView::RefreshCurves()
{
    RedrawCurves();
}

void CLineView::RedrawFrame()
{
    CClientDC dc(this);
    DrawFrame(&dc, 0, 0, TRUE);
}

void CLineView::OnBufferEvent(CEventInfo* info)
{
    if (CDataBuffer::IsDescriptionChange(info->GetId())) {
        UpdateLabels();
        return;
    }
    switch (info->GetId()) {
    case 1:
        m_buffer = nullptr;
        break;
    case CDataBuffer::kLineChanged:
        // A line change without data leaves the area as it is, whereas kDataChanged goes through
        // RedrawCurves, which clears it.
        if (m_buffer && m_buffer->HasData())
            RedrawCurves();
        break;
    case CDataBuffer::kDataChanged:
        RedrawCurves();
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
        // The new buffer is taken first, because labels, frame and curves all read m_buffer.
        TakeBuffer(owner ? owner->GetBuffer() : nullptr);
        UpdateLabels();
        RedrawFrame();
        RefreshCurves();
        break;
    case CBufferView::kLineOpChanged:
        // The operation pointer is renewed before the curves are composed with it.
        TakeLineOperation();
        RefreshCurves();
        break;
    case CBufferView::kZRangeChanged:
        RedrawFrame();
        UpdateLabels();
        RefreshCurves();
        break;
    case CBufferView::kGraphModeChanged:
        RedrawFrame();
        UpdateLabels();
        break;
    case CBufferView::kDestroying:
        TakeBuffer(nullptr);
        UpdateLabels();
        // The frame's fill never reaches the area (a child window): it clears itself.
        if (m_area)
            m_area->Clear();
        RedrawFrame();
        break;
    default:
        break;
    }
}
