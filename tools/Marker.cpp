/*
 * Provides what markers on an area share: an origin and extent, a list of grip windows, the active
 * and visible states, and the drawing helpers. The mouse and grip handlers are empty here and left
 * to derived markers, which end a change with ShowCommitted. Shapes are drawn either as XOR bands,
 * removed by an identical second call, or as plain dotted lines. A marker may lack an area window
 * or some of its grips, so the helpers test for both.
 */
#include "tools/Marker.h"

#include "core/BaseWnd.h"
#include "core/ResourceIds.h"
#include "platform/Cursor.h"
#include "platform/Dc.h"
#include "platform/WndClass.h"
#include "tools/MarkerGrip.h"
#include "tools/Tool.h"
#include "views/ViewArea.h"

#include <algorithm>

namespace
{
constexpr COLORREF kPenColour = RGB(0, 0, 0);
constexpr COLORREF kGapColour = RGB(255, 255, 255);
} // namespace

// CMarkerPen

CMarkerPen::CMarkerPen(CDC* dc, BOOL rubber) : m_dc(dc), m_saved(dc ? dc->SaveDC() : 0), m_pen(PS_DOT, 0, kPenColour)
{
    if (!m_dc)
        return;
    m_dc->SelectObject(&m_pen);
    // Under XOR black changes no pixel and white inverts it, so a band shows by the gaps of the
    // dotted pen, and gaps are filled only in OPAQUE mode.
    m_dc->SetBkColor(kGapColour);
    m_dc->SetBkMode(OPAQUE);
    if (rubber) {
        m_dc->SetROP2(R2_XORPEN);
        // Rectangle fills its inside with the current brush; without this a band would change the
        // pixels it encloses.
        m_dc->SelectStockObject(NULL_BRUSH);
    }
}

CMarkerPen::~CMarkerPen()
{
    // Runs before the members are destroyed, so the pen is no longer selected when it is deleted.
    if (m_dc)
        m_dc->RestoreDC(m_saved);
}

// CMarker

CMarker::CMarker(CViewArea* area) : m_area(area), m_tool(area ? area->GetTool() : nullptr) {}

CMarker::~CMarker()
{
    // Takes the grips a derived destructor has left; slots already emptied are null and skipped.
    CMarker::DestroyGrips();
    m_grips.clear();
    if (m_area)
        m_area->SetAreaCursor(LoadStandardCursor(IDC_ARROW));
}

void CMarker::Redraw(CDC* dc)
{
    if (!m_visible)
        return;
    Draw(dc, 0, 0, TRUE);
    InvalidateGrips();
}

void CMarker::Draw(CDC*, int, int, BOOL) {}

void CMarker::OnLButtonDown(UINT, CPoint) {}

void CMarker::OnLButtonUp(UINT, CPoint) {}

void CMarker::OnRButtonDown(UINT, CPoint) {}

void CMarker::OnMouseMove(UINT, CPoint) {}

void CMarker::OnGripLButtonDown(CMarkerGrip*, UINT, CPoint) {}

void CMarker::OnGripLButtonUp(CMarkerGrip*, UINT, CPoint) {}

void CMarker::OnGripMoved(CMarkerGrip*, int, int) {}

void CMarker::DestroyGrips()
{
    for (CMarkerGrip*& entry : m_grips) {
        CMarkerGrip* grip = entry;
        if (!grip)
            continue;
        // Emptied first, so that code running while the window goes away no longer finds the grip
        // through GetGrip. There is no delete, as the object is freed with its window.
        entry = nullptr;
        grip->DestroyWindow();
    }
    SetArrowCursor();
}

void CMarker::NotifyChanged()
{
    if (m_tool)
        m_tool->OnMarkerChanged(this);
}

void CMarker::OnExtentSet() {}

void CMarker::OnOriginSet() {}

void CMarker::SetOrigin(int x, int y)
{
    m_origin = CPoint(x, y);
    // The hook comes before the drawing, because a derived marker rebuilds its shape in it.
    OnOriginSet();
    if (m_visible)
        DrawOnArea();
}

void CMarker::SetExtent(int cx, int cy)
{
    m_extent = CSize(cx, cy);
    OnExtentSet();
    if (m_visible)
        DrawOnArea();
}

void CMarker::Activate()
{
    // A leftover drag is dropped only on the change from inactive to active; activating an active
    // marker does not break off a drag.
    if (!m_active)
        m_dragging = FALSE;
    m_active = TRUE;
    SetAreaCursor(kMarkerDrawCursorId);
}

void CMarker::Show()
{
    if (m_visible)
        return;
    for (CMarkerGrip* grip : m_grips)
        if (grip)
            grip->ShowWindow(SW_SHOW);
    // Set before Redraw, which draws no shape for a hidden marker.
    m_visible = TRUE;
    if (m_area && m_area->GetSafeHwnd()) {
        CClientDC dc(m_area);
        Redraw(&dc);
    }
}

void CMarker::Hide()
{
    if (!m_visible)
        return;
    // Cleared before RepaintArea, which paints at once and must find the marker hidden.
    m_visible = FALSE;
    for (CMarkerGrip* grip : m_grips)
        if (grip)
            grip->ShowWindow(SW_HIDE);
    RepaintArea();
}

void CMarker::ForgetGrip(WORD index)
{
    if (index < m_grips.size())
        m_grips[index] = nullptr;
}

CMarkerGrip* CMarker::GetGrip(int index) const
{
    if (index < 0 || index >= GetGripCount())
        return nullptr;
    return m_grips[static_cast<size_t>(index)];
}

void CMarker::ShowCommitted()
{
    // Show returns early for a visible marker, so Hide is needed to get the line drawn anew; it
    // also wipes the old shape. The tool hears of the change last, when grips and shape agree.
    Hide();
    PlaceGrips();
    Show();
    NotifyChanged();
}

CMarkerGrip* CMarker::AddGrip()
{
    if (!m_area || !m_area->GetSafeHwnd()) {
        // The null takes up a slot, so later grips still get the index their marker expects.
        m_grips.push_back(nullptr);
        return nullptr;
    }
    // The index is the list's size before the push, that is the slot filled next: 2 for the third
    // grip.
    auto* grip = new CMarkerGrip(m_area, this, static_cast<WORD>(m_grips.size()));
    m_grips.push_back(grip);
    if (!grip->GetSafeHwnd()) {
        // No window came about: nothing will free the object but us.
        m_grips.back() = nullptr;
        grip->SetAutoDelete(FALSE);
        delete grip;
        return nullptr;
    }
    return grip;
}

void CMarker::PlaceGrip(int index, CPoint point)
{
    if (CMarkerGrip* grip = GetGrip(index))
        grip->SetPosition(point.x, point.y);
}

CPoint CMarker::GripPosition(int index) const
{
    const CMarkerGrip* grip = GetGrip(index);
    return grip ? grip->GetPosition() : CPoint(0, 0);
}

void CMarker::InvalidateGrips()
{
    for (CMarkerGrip* grip : m_grips)
        if (grip)
            grip->Invalidate(TRUE);
}

void CMarker::PaintGrips(CDC* dc, int dx, int dy, BOOL screen, std::initializer_list<int> indexes)
{
    // On the area itself the grip windows show themselves.
    if (screen)
        return;
    for (int index : indexes)
        if (CMarkerGrip* grip = GetGrip(index))
            grip->Paint(dc, dx, dy, screen);
}

void CMarker::PaintAllGrips(CDC* dc, int dx, int dy, BOOL screen)
{
    if (screen)
        return;
    for (CMarkerGrip* grip : m_grips)
        if (grip)
            grip->Paint(dc, dx, dy, screen);
}

CSize CMarker::AreaSize() const
{
    return m_area ? GetClientSize(m_area) : CSize(0, 0);
}

CPoint CMarker::LimitToArea(CPoint point) const
{
    const CSize size = AreaSize();
    // The width and height themselves are allowed: in an area of 300 by 200, (350, -5) becomes
    // (300, 0). CornersInsideArea is stricter and accepts x only up to 299.
    return CPoint(std::clamp<LONG>(point.x, 0, size.cx), std::clamp<LONG>(point.y, 0, size.cy));
}

BOOL CMarker::CornersInsideArea(const CRect& r) const
{
    const CSize size = AreaSize();
    // Without an area the size is 0 by 0, and no corner counts as inside.
    const auto inside = [&](LONG x, LONG y) { return x >= 0 && x < size.cx && y >= 0 && y < size.cy; };
    return inside(r.left, r.top) && inside(r.right, r.top) && inside(r.left, r.bottom) && inside(r.right, r.bottom);
}

void CMarker::SetAreaCursor(UINT cursorId)
{
    if (m_area)
        m_area->SetAreaCursor(LoadCursor(cursorId));
}

void CMarker::SetArrowCursor()
{
    const HCURSOR arrow = LoadStandardCursor(IDC_ARROW);
    if (m_area)
        m_area->SetAreaCursor(arrow);
    ::SetCursor(arrow);
}

void CMarker::CaptureArea()
{
    if (m_area && m_area->GetSafeHwnd())
        m_area->SetCapture();
}

void CMarker::ReleaseAreaCapture()
{
    // Only a capture held by the area is released; one taken by another window stays.
    if (m_area && m_area->GetSafeHwnd() && CWnd::GetCapture() == m_area)
        ReleaseCapture();
}

void CMarker::BeginDrawing()
{
    SetAreaCursor(kMarkerDrawCursorId);
    CaptureArea();
}

void CMarker::UpdateToolReadout()
{
    if (m_tool)
        m_tool->UpdateReadout();
}

void CMarker::RepaintArea()
{
    if (!m_area || !m_area->GetSafeHwnd())
        return;
    m_area->Invalidate(TRUE);
    // Paints before returning, so what is drawn afterwards, as by Show after Hide, lands on the
    // fresh picture.
    m_area->UpdateWindow();
}

void CMarker::DrawOnArea()
{
    if (!m_area || !m_area->GetSafeHwnd())
        return;
    CClientDC dc(m_area);
    Draw(&dc, 0, 0, TRUE);
}

void CMarker::XorSegments(std::initializer_list<Segment> segments, CDC* dc) const
{
    // Without a dc the call makes one for the area and runs itself again with it; a caller that is
    // painting passes its own.
    if (!dc) {
        if (!m_area || !m_area->GetSafeHwnd())
            return;
        CClientDC client(m_area);
        XorSegments(segments, &client);
        return;
    }
    CMarkerPen pen(dc, TRUE);
    for (const Segment& s : segments) {
        dc->MoveTo(s.first);
        // LineTo leaves out the end pixel, so a segment without length draws nothing.
        dc->LineTo(s.second);
    }
}

void CMarker::XorRectangle(CPoint a, CPoint b, CDC* dc) const
{
    if (!dc) {
        if (!m_area || !m_area->GetSafeHwnd())
            return;
        CClientDC client(m_area);
        XorRectangle(a, b, &client);
        return;
    }
    CMarkerPen pen(dc, TRUE);
    dc->Rectangle(a.x, a.y, b.x, b.y);
}

void CMarker::DottedSegments(CDC* dc, std::initializer_list<Segment> segments, int dx, int dy)
{
    if (!dc)
        return;
    CMarkerPen pen(dc, FALSE);
    for (const Segment& s : segments) {
        dc->MoveTo(s.first.x + dx, s.first.y + dy);
        dc->LineTo(s.second.x + dx, s.second.y + dy);
    }
}

CPoint CMarker::Centre(CPoint a, CPoint b)
{
    return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

CSize CMarker::ShiftCentreTo(CPoint a, CPoint b, CPoint p)
{
    // For ends (10, 20) and (50, 40) the centre is (30, 30), so p = (35, 28) gives a shift of (5,
    // -2).
    const CPoint centre = Centre(a, b);
    return CSize(p.x - centre.x, p.y - centre.y);
}

CMarker::SLine CMarker::CentredAt(const SLine& line, CPoint p)
{
    const CSize shift = ShiftCentreTo(line.start, line.end, p);
    return SLine{line.start + shift, line.end + shift};
}

CPoint CMarker::AreaCentre() const
{
    const CSize size = AreaSize();
    return CPoint(size.cx / 2, size.cy / 2);
}

CMarker::SLine CMarker::GripLine(int a, int b) const
{
    return SLine{GripPosition(a), GripPosition(b)};
}

void CMarker::XorLine(const SLine& line, CDC* dc) const
{
    XorSegments({{line.start, line.end}}, dc);
}

CRect CMarker::Normalised(CPoint a, CPoint b)
{
    CRect r(a.x, a.y, b.x, b.y);
    // Swaps edges where needed so that left <= right and top <= bottom; which point was a is lost.
    r.NormalizeRect();
    return r;
}
